/*
 * Looks for the product's row in one shop and language and inserts one only when there is none, so
 * a save's later update has a row to write to. The source language's texts are read first into a
 * map by column, then laid out as the insert's arguments. Both steps walk the same column table,
 * which keeps names, placeholders and values in step. A failed statement ends the work at once
 * with a database error.
 */
#include "app/service/productDescriptionService/new_row.hpp"

#include <fmt/format.h>

#include <array>
#include <string_view>

#include "app/db/db.hpp"
#include "app/model/product_description.hpp"
#include "app/service/productDescriptionService/slug.hpp"

namespace productDescriptionService {
namespace {

constexpr std::string_view kWhereIDs = "`id_product` = ? AND `id_shop` = ? AND `id_lang` = ?";

// What a new row takes from its source: the four texts no save changes (the slug only when the
// new row's name makes none).
constexpr std::array<std::string_view, 4> kCopied{"link_rewrite", "meta_keywords",
                                                  "delivery_in_stock", "delivery_out_stock"};

// Built once, on first use. The three ids come first and then one placeholder per entry of
// kProductTextColumns, so two text columns would give five placeholders. Arguments must be bound
// in that same order.
const std::string& InsertRow() {
  static const std::string statement = [] {
    std::string columns = "`id_product`, `id_shop`, `id_lang`";
    std::string values = "?, ?, ?";
    for (const model::ProductTextColumn& c : model::kProductTextColumns) {
      columns += fmt::format(", `{}`", c.column);
      values += ", ?";
    }
    return fmt::format("INSERT INTO `ps_product_lang` ({}) VALUES ({})", columns, values);
  }();
  return statement;
}

// The source row's copied texts by column, or none when it does not exist.
errors::Result<std::map<std::string, std::string>> SourceTexts(sql::Querier& db, uint64_t productID,
                                                               uint64_t shopID, uint64_t langID) {
  // Columns are selected in the order of kCopied, because the result is read back by position:
  // index 0 is link_rewrite, index 1 meta_keywords.
  static const std::string select = [] {
    std::string columns;
    for (std::string_view c : kCopied) columns += fmt::format("{}`{}`", columns.empty() ? "" : ", ", c);
    return fmt::format("SELECT {} FROM `ps_product_lang` WHERE {}", columns, kWhereIDs);
  }();
  auto rows = db.Query(select, {productID, shopID, langID});
  if (!rows) return errors::Fail(db::DatabaseError(rows.error()));
  std::map<std::string, std::string> out;
  if (rows->empty()) return out;
  for (size_t i = 0; i < kCopied.size(); ++i) out.emplace(kCopied[i], (*rows)[0][i].Text());
  return out;
}

}  // namespace

errors::Status EnsureRow(sql::Querier& db, uint64_t productID, uint64_t shopID, uint64_t langID,
                         std::optional<uint64_t> copyFromLangID,
                         const std::map<std::string, std::string>& updates) {
  static const std::string find =
      fmt::format("SELECT 1 FROM `ps_product_lang` WHERE {} LIMIT 1", kWhereIDs);
  auto found = db.Query(find, {productID, shopID, langID});
  if (!found) return errors::Fail(db::DatabaseError(found.error()));
  if (!found->empty()) return {};

  std::map<std::string, std::string> source;
  // A source equal to the target is the row just found missing, so reading it would give nothing.
  if (copyFromLangID && *copyFromLangID != langID) {
    auto texts = SourceTexts(db, productID, shopID, *copyFromLangID);
    if (!texts) return errors::Fail(texts.error());
    source = std::move(*texts);
  }
  auto name = updates.find("name");
  std::string slug = name == updates.end() ? std::string() : SlugOf(name->second);
  // With no source row, the lookup by [] yields an empty string, and the slug stays empty.
  if (slug.empty()) slug = source["link_rewrite"];

  std::vector<sql::Value> args{productID, shopID, langID};
  for (const model::ProductTextColumn& c : model::kProductTextColumns) {
    if (c.column == "link_rewrite") {
      args.emplace_back(slug);
    } else if (c.column == "name") {
      args.emplace_back(std::string());  // the save's own update writes the name
    } else {
      // Columns outside kCopied, such as description, are never in the map and start as empty
      // strings, not NULL.
      auto copied = source.find(std::string(c.column));
      args.emplace_back(copied == source.end() ? std::string() : copied->second);
    }
  }
  if (auto inserted = db.Exec(InsertRow(), args); !inserted) {
    return errors::Fail(db::DatabaseError(inserted.error()));
  }
  return {};
}

}  // namespace productDescriptionService
