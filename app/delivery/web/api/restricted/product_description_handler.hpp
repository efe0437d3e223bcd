#pragma once
// Handlers of the product description endpoints of the restricted group: read, save and
// machine-translate one product's texts in one shop and language.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

  // Where each text came from and its state (text_provenance_handler.cpp). Query: productID,
  // productShopID, productLangID.
  http::Result TextProvenance(http::Ctx& c) const;
  // Query: productShopID, productIDs (ids separated by commas).
  http::Result TextMarks(http::Ctx& c) const;
  // Query: productShopID, productLangID; optional after, limit.
  http::Result NeedingAttention(http::Ctx& c) const;
  // Query: productID, productShopID, productLangID; body: optional {"fields": [names]}.
  http::Result MarkReviewed(http::Ctx& c) const;

 private:
  std::shared_ptr<const productDescriptionService::ProductDescriptionService> srv_;
};

// GET get-product-description, POST save-product-description, GET
// translate-product-description, GET text-provenance, GET text-marks, GET needing-attention and
// POST mark-reviewed on the group /api/v1/restricted/product-description.
void ProductDescriptionHandlerRoutes(http::Router& group, const ProductDescriptionHandler& handler);

// A signed decimal (optional sign, then digits, within 64 signed bits) as the unsigned id of the
// same 64 bits; nullopt for anything else, the empty text included.
std::optional<uint64_t> ParseID(std::string_view text);

inline constexpr std::array<std::string_view, 3> kRowParams{"productID", "productShopID",
                                                            "productLangID"};

// The ids of the named query parameters in order; nullopt at the first bad one.
template <size_t N>
std::optional<std::array<uint64_t, N>> QueryIDs(const http::Ctx& c,
                                                const std::array<std::string_view, N>& names) {
  std::array<uint64_t, N> ids{};
  for (size_t i = 0; i < N; ++i) {
    const std::optional<uint64_t> id = ParseID(c.Query(names[i]));
    if (!id) return std::nullopt;
    ids[i] = *id;
  }
  return ids;
}

// The parts of a list separated by commas ("" has none).
std::vector<std::string> SplitList(std::string_view text);

}  // namespace restricted
