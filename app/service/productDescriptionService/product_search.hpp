#pragma once
// The listings a product editor starts from: the products of one shop found by name or id, each
// with the languages it has texts in, and the shops that have product texts. Both only read the
// shop's ps_product_lang (and the default language of norvo_language).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/db/db.hpp"
#include "lib/errors/errors.hpp"

namespace productDescriptionService {

struct ProductName {
  uint64_t ProductID = 0;
  std::string Name;
  std::vector<uint64_t> LangIDs;  // the languages with a row of texts, ascending
  friend bool operator==(const ProductName&, const ProductName&) = default;
};

struct ProductSearchResult {
  std::vector<ProductName> Items;  // ordered by id
  uint64_t Count = 0;              // every match, not only this page's
};

struct Shop {
  uint64_t ShopID = 0;
  std::string Name;  // for display; empty when the settings name none
  friend bool operator==(const Shop&, const Shop&) = default;
};

class ProductSearch {
 public:
  // shopNames: the display names by shop id.
  ProductSearch(db::Database db, std::map<uint64_t, std::string> shopNames)
      : db_(std::move(db)), shop_names_(std::move(shopNames)) {}

  // The products with texts in the shop in any language, each named in productLangID, else in
  // the default language, else in any of its languages, whose name so chosen contains q
  // (case-insensitive; % and _ are plain characters) or whose id is q, in id order from offset, at
  // most limit. An empty q matches every product. The page, names and languages come from one
  // statement. Errors: "database error: %w".
  errors::Result<ProductSearchResult> SearchProducts(uint64_t productShopID, uint64_t productLangID,
                                                     std::string_view q, uint64_t limit,
                                                     uint64_t offset) const;
  // The distinct shops of ps_product_lang in ascending order, with their display names.
  errors::Result<std::vector<Shop>> ListShops() const;

 private:
  db::Database db_;
  std::map<uint64_t, std::string> shop_names_;
};

// The display names of settings items "id=name"; an item without "=" or with an id that is not
// a decimal number is an error naming it.
errors::Result<std::map<uint64_t, std::string>> ParseShopNames(
    const std::vector<std::string>& items);

// q as a LIKE pattern that matches the names containing it: !, % and _ escaped with "!".
std::string ContainsPattern(std::string_view q);

}  // namespace productDescriptionService
