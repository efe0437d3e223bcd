#pragma once
// Handlers of the product editor's listings in the restricted group: products of one shop and
// language found by name or id, and the shops that have product texts.

#include <memory>

#include "app/service/productDescriptionService/product_search.hpp"
#include "lib/http/http.hpp"

namespace restricted {

class ProductSearchHandler {
 public:
  explicit ProductSearchHandler(std::shared_ptr<const productDescriptionService::ProductSearch> srv)
      : srv_(std::move(srv)) {}

  // Query: productShopID, productLangID (required), q, limit (default 20, at most 100), offset
  // (default 0). Answers {"items": [{"id_product", "name"}], "count"}.
  http::Result SearchProducts(http::Ctx& c) const;
  // Answers {"items": [{"id_shop", "name"}], "count"}.
  http::Result GetShops(http::Ctx& c) const;

 private:
  std::shared_ptr<const productDescriptionService::ProductSearch> srv_;
};

// An optional count parameter: its default when absent or empty, else a signed decimal as for the
// ids, refused (nullopt) when negative or above max.
std::optional<uint64_t> Count(const http::Ctx& c, std::string_view name, uint64_t def,
                              uint64_t max);

// GET search and GET shops on the group /api/v1/restricted/product-description.
void ProductSearchHandlerRoutes(http::Router& group, const ProductSearchHandler& handler);

}  // namespace restricted
