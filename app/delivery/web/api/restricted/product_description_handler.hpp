#pragma once
// Handlers of the product description endpoints of the restricted group: read, save and
// machine-translate one product's texts in one shop and language.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "app/config/config.hpp"
#include "app/service/productDescriptionService/productDescriptionService.hpp"
#include "lib/http/http.hpp"

namespace restricted {

class ProductDescriptionHandler {
 public:
  explicit ProductDescriptionHandler(
      std::shared_ptr<const productDescriptionService::ProductDescriptionService> srv)
      : srv_(std::move(srv)) {}

  // Query: productID, productShopID, productLangID.
  http::Result GetProductDescription(http::Ctx& c) const;
  // Query as above; body: an object of field names to texts.
  http::Result SaveProductDescription(http::Ctx& c) const;
  // Query: productID, productShopID, productFromLangID, productToLangID.
  http::Result TranslateProductDescription(http::Ctx& c) const;

 private:
  std::shared_ptr<const productDescriptionService::ProductDescriptionService> srv_;
};

// GET get-product-description, POST save-product-description and GET
// translate-product-description on the group /api/v1/restricted/product-description.
void ProductDescriptionHandlerRoutes(http::Router& group, const ProductDescriptionHandler& handler);

// A signed decimal (optional sign, then digits, within 64 signed bits) as the unsigned id of the
// same 64 bits; nullopt for anything else, the empty text included.
std::optional<uint64_t> ParseID(std::string_view text);

}  // namespace restricted
