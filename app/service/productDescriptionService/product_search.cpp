#include "app/service/productDescriptionService/product_search.hpp"

#include <fmt/format.h>

#include <charconv>

namespace productDescriptionService {
namespace {

errors::Error DatabaseError(const errors::Error& err) {
  return errors::Wrap("database error", err);
}

// An explicit case-insensitive collation keeps the match case-insensitive whatever the collation
// of the shop's column (a utf8mb4 one). A q that is a number also matches the product of that id.
constexpr std::string_view kWhereShopLang = "`id_shop` = ? AND `id_lang` = ?";
constexpr std::string_view kWhereName =
    " AND `name` COLLATE utf8mb4_general_ci LIKE ? ESCAPE '!'";
constexpr std::string_view kWhereNameOrID =
    " AND (`name` COLLATE utf8mb4_general_ci LIKE ? ESCAPE '!' OR `id_product` = ?)";

std::optional<uint64_t> DecimalID(std::string_view q) {
  uint64_t id = 0;
  const auto [end, ec] = std::from_chars(q.data(), q.data() + q.size(), id);
  if (ec != std::errc() || end != q.data() + q.size()) return std::nullopt;
  return id;
}

}  // namespace

std::string ContainsPattern(std::string_view q) {
  std::string out = "%";
  for (const char c : q) {
    if (c == '!' || c == '%' || c == '_') out += '!';
    out += c;
  }
  out += '%';
  return out;
}

errors::Result<ProductSearchResult> ProductSearch::SearchProducts(uint64_t productShopID,
                                                                  uint64_t productLangID,
                                                                  std::string_view q,
                                                                  uint64_t limit,
                                                                  uint64_t offset) const {
  std::vector<sql::Value> args{productShopID, productLangID};
  std::string where(kWhereShopLang);
  if (!q.empty()) {
    args.emplace_back(ContainsPattern(q));
    if (const auto id = DecimalID(q)) {
      where += kWhereNameOrID;
      args.emplace_back(*id);
    } else {
      where += kWhereName;
    }
  }
  // The statement texts come from the fixed pieces above; q is only ever a parameter.
  ProductSearchResult result;
  if (limit > 0) {
    // In id order along the search index, which ends the scan once the page is full.
    const std::string page = fmt::format(
        "SELECT `id_product`, `name` FROM `ps_product_lang` WHERE {} ORDER BY `id_product` "
        "LIMIT ? OFFSET ?",
        where);
    std::vector<sql::Value> page_args = args;
    page_args.emplace_back(limit);
    page_args.emplace_back(offset);
    auto rows = db_.Query(page, page_args);
    if (!rows) return errors::Fail(DatabaseError(rows.error()));
    result.Items.reserve(rows->size());
    for (const auto& row : *rows) result.Items.push_back({row[0].Uint64(), row[1].Text()});
    // A page that is not full and not past the end holds the last match: no count to run, so a
    // rare q costs one pass over the shop's entries, not two.
    if (result.Items.size() < limit && (!result.Items.empty() || offset == 0)) {
      result.Count = offset + result.Items.size();
      return result;
    }
  }
  const std::string count = fmt::format("SELECT COUNT(*) FROM `ps_product_lang` WHERE {}", where);
  auto total = db_.QueryRow(count, args);
  if (!total) return errors::Fail(DatabaseError(total.error()));
  result.Count = (*total)[0].Uint64();
  return result;
}

errors::Result<std::vector<Shop>> ProductSearch::ListShops() const {
  auto rows = db_.Query("SELECT DISTINCT `id_shop` FROM `ps_product_lang` ORDER BY `id_shop`");
  if (!rows) return errors::Fail(DatabaseError(rows.error()));
  std::vector<Shop> shops;
  shops.reserve(rows->size());
  for (const auto& row : *rows) {
    const uint64_t id = row[0].Uint64();
    const auto named = shop_names_.find(id);
    shops.push_back({id, named == shop_names_.end() ? std::string() : named->second});
  }
  return shops;
}

errors::Result<std::map<uint64_t, std::string>> ParseShopNames(
    const std::vector<std::string>& items) {
  std::map<uint64_t, std::string> names;
  for (const std::string& item : items) {
    const size_t eq = item.find('=');
    const auto id =
        eq == std::string::npos ? std::nullopt : DecimalID(std::string_view(item).substr(0, eq));
    if (!id) return errors::Fail(errors::Errorf("shop name {:?} is not id=name", item));
    names[*id] = item.substr(eq + 1);
  }
  return names;
}

}  // namespace productDescriptionService
