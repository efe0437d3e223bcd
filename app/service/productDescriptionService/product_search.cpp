#include "app/service/productDescriptionService/product_search.hpp"

#include <fmt/format.h>

#include <charconv>

namespace productDescriptionService {
namespace {

errors::Error DatabaseError(const errors::Error& err) {
  return errors::Wrap("database error", err);
}

// One row per product of the shop: its name in the open language (parameter 1), else in the
// default language, else its greatest name in any language; and its languages as "1,2". The
// primary key (id_product, id_shop, id_lang) makes each conditional maximum one row's name.
constexpr std::string_view kProducts =
    "SELECT `id_product`,"
    " COALESCE(MAX(CASE WHEN `id_lang` = ? THEN NULLIF(`name`, '') END),"
    " MAX(CASE WHEN `id_lang` = (SELECT `id` FROM `norvo_language` WHERE `is_default` = 1 AND"
    " `deleted_at` IS NULL ORDER BY `id` LIMIT 1) THEN NULLIF(`name`, '') END),"
    " MAX(`name`), '') AS `shown`,"
    " GROUP_CONCAT(`id_lang` ORDER BY `id_lang` SEPARATOR ',') AS `langs`"
    " FROM `ps_product_lang` WHERE `id_shop` = ? GROUP BY `id_product`";
// An explicit case-insensitive collation keeps the match case-insensitive whatever the collation
// of the shop's column (a utf8mb4 one). A q that is a number also matches the product of that id.
constexpr std::string_view kWhereName = " WHERE `shown` COLLATE utf8mb4_general_ci LIKE ? ESCAPE '!'";
constexpr std::string_view kWhereNameOrID =
    " WHERE (`shown` COLLATE utf8mb4_general_ci LIKE ? ESCAPE '!' OR `id_product` = ?)";

std::optional<uint64_t> DecimalID(std::string_view q) {
  uint64_t id = 0;
  const auto [end, ec] = std::from_chars(q.data(), q.data() + q.size(), id);
  if (ec != std::errc() || end != q.data() + q.size()) return std::nullopt;
  return id;
}

std::vector<uint64_t> LangIDs(std::string_view list) {
  std::vector<uint64_t> out;
  while (!list.empty()) {
    const size_t comma = list.find(',');
    if (const auto id = DecimalID(list.substr(0, comma))) out.push_back(*id);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return out;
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
  std::vector<sql::Value> args{productLangID, productShopID};
  std::string where;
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
    const std::string page = fmt::format(
        "SELECT `id_product`, `shown`, `langs` FROM ({}) AS `p`{} ORDER BY `id_product` "
        "LIMIT ? OFFSET ?",
        kProducts, where);
    std::vector<sql::Value> page_args = args;
    page_args.emplace_back(limit);
    page_args.emplace_back(offset);
    auto rows = db_.Query(page, page_args);
    if (!rows) return errors::Fail(DatabaseError(rows.error()));
    result.Items.reserve(rows->size());
    for (const auto& row : *rows) {
      result.Items.push_back({row[0].Uint64(), row[1].Text(), LangIDs(row[2].Text())});
    }
    // A page that is not full and not past the end holds the last match: no count to run, so a
    // rare q costs one pass over the shop's entries, not two.
    if (result.Items.size() < limit && (!result.Items.empty() || offset == 0)) {
      result.Count = offset + result.Items.size();
      return result;
    }
  }
  const std::string count = fmt::format("SELECT COUNT(*) FROM ({}) AS `p`{}", kProducts, where);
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
