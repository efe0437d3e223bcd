/*
 * Reads product texts of one shop in two languages side by side and decides which target fields a
 * job has to write. The two pair readers share one SELECT and one row decoder, which work by
 * column position, so the column order must stay the same in both. FieldsToWrite picks fields from
 * the target texts alone, while JobFields adds the modes that need provenance. The row-locking
 * read belongs inside a transaction and returns the target as it stands just before a write.
 */
#include "app/service/translationJobs/rows.hpp"

#include <fmt/format.h>

#include "app/service/textProvenance/textProvenance.hpp"

namespace translationJobs {
namespace {

// Turns a field name into its table entry, whose member pointer gives access to the text. Each
// name in kUpdatableProductFields must also be in kProductTextColumns, otherwise the readers below
// throw.
const model::ProductTextColumn& ColumnOf(std::string_view field) {
  for (const model::ProductTextColumn& c : model::kProductTextColumns) {
    if (c.column == field) return c;
  }
  throw std::logic_error("not a product text column");
}

// The eight updatable fields, each through `pattern` ("{}" stands for the name), joined by `sep`.
std::string EachUpdatable(std::string_view pattern, std::string_view sep) {
  std::string out;
  for (std::string_view f : model::kUpdatableProductFields) {
    if (!out.empty()) out += sep;
    // The pattern arrives at run time, so fmt cannot check it while compiling and needs
    // fmt::runtime.
    out += fmt::format(fmt::runtime(pattern), f);
  }
  return out;
}

// s.* texts, then whether t exists, then t's updatable texts.
const std::string& SelectPairs() {
  // Built once, on first use. The placeholders are target language, shop, source language, in that
  // order, because the JOIN's comes before the WHERE's. The statement ends inside its WHERE, so
  // that callers can append further AND conditions.
  static const std::string statement = [] {
    std::string columns = "s.`id_product`";
    for (const model::ProductTextColumn& c : model::kProductTextColumns) {
      columns += fmt::format(", s.`{}`", c.column);
    }
    // The IS NOT NULL flag tells a target row with empty texts from no row at all: the LEFT JOIN
    // gives NULL for t's columns only when nothing matched.
    columns += ", t.`id_product` IS NOT NULL, " + EachUpdatable("t.`{}`", ", ");
    return fmt::format(
        "SELECT {} FROM `ps_product_lang` s LEFT JOIN `ps_product_lang` t ON "
        "t.`id_product` = s.`id_product` AND t.`id_shop` = s.`id_shop` AND t.`id_lang` = ? "
        "WHERE s.`id_shop` = ? AND s.`id_lang` = ?",
        columns);
  }();
  return statement;
}

// Walks each row with one running index in SelectPairs' order: id, source texts, flag, target
// texts. A column added there must be read here at the same place, or each later text lands in the
// wrong field.
std::vector<ProductPair> PairsOf(const sql::Rows& rows, const PairQuery& q) {
  std::vector<ProductPair> out;
  out.reserve(rows.size());
  for (const sql::Row& row : rows) {
    ProductPair p;
    p.source.ProductID = row[0].Uint64();
    p.source.ShopID = q.shopID;
    p.source.LangID = q.fromLangID;
    size_t i = 1;
    for (const model::ProductTextColumn& c : model::kProductTextColumns) {
      p.source.*c.field = row[i++].Text();
    }
    // Without a target row the remaining columns are left unread and p.target stays nullopt.
    if (row[i++].Bool()) {
      model::ProductDescription t;
      t.ProductID = p.source.ProductID;
      t.ShopID = q.shopID;
      t.LangID = q.toLangID;
      for (std::string_view f : model::kUpdatableProductFields) {
        t.*ColumnOf(f).field = row[i++].Text();
      }
      p.target = std::move(t);
    }
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace

errors::Result<std::vector<ProductPair>> ReadPairs(sql::Querier& db, const PairQuery& q,
                                                   std::span<const uint64_t> ids) {
  // `IN ()` is not valid SQL, so an empty list is answered without a query.
  if (ids.empty()) return std::vector<ProductPair>{};
  std::string marks;
  std::vector<sql::Value> args{q.toLangID, q.shopID, q.fromLangID};
  for (uint64_t id : ids) {
    marks += marks.empty() ? "?" : ", ?";
    args.emplace_back(id);
  }
  auto rows = db.Query(
      SelectPairs() + " AND s.`id_product` IN (" + marks + ") ORDER BY s.`id_product`", args);
  if (!rows) return errors::Fail(rows.error());
  return PairsOf(*rows, q);
}

errors::Result<std::vector<ProductPair>> ReadPairsAfter(sql::Querier& db, const PairQuery& q,
                                                        uint64_t after, size_t limit) {
  // Pages by key rather than by offset: the caller passes the last id it saw, so rows added or
  // removed before it do not shift the next page.
  auto rows = db.Query(SelectPairs() + " AND s.`id_product` > ? ORDER BY s.`id_product` LIMIT ?",
                       {q.toLangID, q.shopID, q.fromLangID, after, static_cast<uint64_t>(limit)});
  if (!rows) return errors::Fail(rows.error());
  return PairsOf(*rows, q);
}

errors::Result<bool> ShopHasProducts(sql::Querier& db, uint64_t shopID) {
  auto rows = db.Query("SELECT 1 FROM `ps_product_lang` WHERE `id_shop` = ? LIMIT 1", {shopID});
  if (!rows) return errors::Fail(rows.error());
  return !rows->empty();
}

errors::Result<std::optional<model::ProductDescription>> LockTarget(sql::Querier& tx,
                                                                    const PairQuery& q,
                                                                    uint64_t productID) {
  // FOR UPDATE holds its lock only as long as the transaction, so `tx` must be one. Only the
  // updatable texts are selected; other texts of the result keep their defaults.
  static const std::string statement = fmt::format(
      "SELECT {} FROM `ps_product_lang` WHERE `id_product` = ? AND `id_shop` = ? AND "
      "`id_lang` = ? FOR UPDATE",
      EachUpdatable("`{}`", ", "));
  auto rows = tx.Query(statement, {productID, q.shopID, q.toLangID});
  if (!rows) return errors::Fail(rows.error());
  if (rows->empty()) return std::optional<model::ProductDescription>{};
  model::ProductDescription t;
  t.ProductID = productID;
  t.ShopID = q.shopID;
  t.LangID = q.toLangID;
  size_t i = 0;
  for (std::string_view f : model::kUpdatableProductFields) {
    t.*ColumnOf(f).field = rows->front()[i++].Text();
  }
  return std::optional<model::ProductDescription>(std::move(t));
}

bool TargetMissing(const std::optional<model::ProductDescription>& target) {
  // With "empty", FieldsToWrite returns the fields without text, so a full list means that none
  // has any.
  return FieldsToWrite(target, "empty").size() == model::kUpdatableProductFields.size();
}

std::vector<std::string> FieldsToWrite(const std::optional<model::ProductDescription>& target,
                                       std::string_view write) {
  std::vector<std::string> fields;
  for (std::string_view f : model::kUpdatableProductFields) {
    // Any mode but "all" behaves as "empty" here; the outdated modes are handled in JobFields
    // before this is reached.
    if (write == "all" || !target || ((*target).*ColumnOf(f).field).empty()) {
      fields.emplace_back(f);
    }
  }
  return fields;
}

std::string StoredWrite(std::string_view write, bool includeEdited) {
  if (write == "outdated" && includeEdited) return std::string(kOutdatedEdited);
  return std::string(write);
}

errors::Result<std::vector<std::string>> JobFields(
    sql::Querier& db, const PairQuery& q, uint64_t productID,
    const std::optional<model::ProductDescription>& target, std::string_view storedWrite) {
  if (storedWrite != "outdated" && storedWrite != kOutdatedEdited) {
    return FieldsToWrite(target, storedWrite);
  }
  // The outdated modes go by the provenance records of this product, shop and target language and
  // do not look at `target`. This costs a provenance read for each product.
  auto fields = textProvenance::Fields(db, {productID, q.shopID, q.toLangID});
  if (!fields) return errors::Fail(fields.error());
  return textProvenance::OutdatedFields(*fields, q.fromLangID, storedWrite == kOutdatedEdited);
}

std::string TargetHasTextSQL() {
  // The caller's statement must name its source table `s` and bind the target language for the one
  // placeholder. COALESCE makes a NULL text count as empty.
  return fmt::format(
      "EXISTS (SELECT 1 FROM `ps_product_lang` t WHERE t.`id_product` = s.`id_product` AND "
      "t.`id_shop` = s.`id_shop` AND t.`id_lang` = ? AND ({}))",
      EachUpdatable("COALESCE(t.`{}`, '') <> ''", " OR "));
}

}  // namespace translationJobs
