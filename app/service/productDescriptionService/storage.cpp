/*
 * Reads and writes the text columns of one ps_product_lang row, found by product, shop and
 * language. A read selects the columns in the order of model::kProductTextColumns and fills the
 * record by position. A save checks names and contents first, then makes sure that the row exists,
 * then updates just the columns it was given. It runs on the caller's Querier, so the caller
 * decides about the transaction and the commit.
 */
#include <fmt/format.h>

#include <algorithm>

#include "app/db/db.hpp"
#include "app/service/productDescriptionService/checks.hpp"
#include "app/service/productDescriptionService/new_row.hpp"
#include "app/service/productDescriptionService/offload.hpp"
#include "app/service/productDescriptionService/productDescriptionService.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/xhtml/xhtml.hpp"

namespace productDescriptionService {
namespace {

// The ids must be bound in this order; in the UPDATE they follow the values of the SET list.
constexpr std::string_view kWhereIDs = "`id_product` = ? AND `id_shop` = ? AND `id_lang` = ?";

using db::DatabaseError;

// Built once, on the first call. The three ids come first and the text columns after them, which
// GetProductDescription relies on when it reads by index.
const std::string& SelectAll() {
  static const std::string statement = [] {
    std::string columns = "`id_product`, `id_shop`, `id_lang`";
    for (const model::ProductTextColumn& c : model::kProductTextColumns) {
      columns += fmt::format(", `{}`", c.column);
    }
    return fmt::format("SELECT {} FROM `ps_product_lang` WHERE {}", columns, kWhereIDs);
  }();
  return statement;
}

bool IsUpdatable(std::string_view field) {
  return std::ranges::find(model::kUpdatableProductFields, field) !=
         model::kUpdatableProductFields.end();
}

}  // namespace

bool isValidXHTML(std::string_view text) { return xhtml::Valid(text); }

errors::Result<model::ProductDescription> ProductDescriptionService::GetProductDescription(
    uint64_t, uint64_t productID, uint64_t productShopID, uint64_t productLangID) const {
  auto row = db_.QueryRow(SelectAll(), {productID, productShopID, productLangID});
  // The client's miss, not the server's failure: the editor then offers an empty form.
  if (!row) return errors::Fail(db::LookupError(row.error(), responseErrors::ErrProductNotFound));
  model::ProductDescription pd;
  pd.ProductID = (*row)[0].Uint64();
  pd.ShopID = (*row)[1].Uint64();
  pd.LangID = (*row)[2].Uint64();
  // Text column i stands at index 3 + i, behind the three ids.
  for (size_t i = 0; i < model::kProductTextColumns.size(); ++i) {
    pd.*model::kProductTextColumns[i].field = (*row)[3 + i].Text();
  }
  return pd;
}

errors::Status ProductDescriptionService::SaveProductDescriptionIn(
    sql::Querier& db, uint64_t, uint64_t productID, uint64_t productShopID,
    uint64_t productLangID, const std::map<std::string, std::string>& updates,
    std::optional<uint64_t> copyFromLangID) const {
  // One unknown name refuses the whole save before a row can be created.
  for (const auto& [field, value] : updates) {
    if (!IsUpdatable(field)) return errors::Fail(responseErrors::ErrBadField);
  }
  // A null list means that active content is allowed, so CheckUpdates gets no allow list to hold
  // the mark-up against.
  const AllowList* list = allow_active_content_ ? nullptr : &AllowList::Builtin();
  auto checked = OnCpuWhenLarge(XHTMLBytes(updates), [&] { return CheckUpdates(updates, list); });
  // Two layers: the outer result tells whether the check could be run, the inner one is the
  // verdict of CheckUpdates.
  if (!checked) return errors::Fail(checked.error());
  if (!*checked) return errors::Fail(checked->error());

  // Must precede the UPDATE, which would match no row and still report no error if the row were
  // missing.
  if (auto row = EnsureRow(db, productID, productShopID, productLangID, copyFromLangID, updates);
      !row) {
    return row;
  }
  // With no updates the row has still been ensured, but an empty SET list would not be valid SQL.
  if (updates.empty()) return {};
  const std::vector<sql::Value> ids{productID, productShopID, productLangID};

  // Column names come from the fixed list, never from the request; values only as parameters.
  std::string set;
  std::vector<sql::Value> args;
  args.reserve(updates.size() + ids.size());
  // Each field found adds its placeholder and its argument in the same step, which keeps the two
  // in line. Two fields give two values, then the three ids: five arguments for five placeholders.
  for (std::string_view field : model::kUpdatableProductFields) {
    auto it = updates.find(std::string(field));
    if (it == updates.end()) continue;
    if (!set.empty()) set += ", ";
    set += fmt::format("`{}` = ?", field);
    args.emplace_back(it->second);
  }
  args.insert(args.end(), ids.begin(), ids.end());
  const std::string update =
      fmt::format("UPDATE `ps_product_lang` SET {} WHERE {}", set, kWhereIDs);
  if (auto updated = db.Exec(update, args); !updated) {
    return errors::Fail(DatabaseError(updated.error()));
  }
  return {};
}

}  // namespace productDescriptionService
