#include <fmt/format.h>

#include "app/model/product_description.hpp"
#include "app/service/textProvenance/textProvenance.hpp"

namespace textProvenance {

errors::Result<uint64_t> MarkReviewed(sql::Querier& db, const Key& key, uint64_t userID,
                                      std::span<const std::string> fields) {
  std::vector<sql::Value> args{userID, key.shopID, key.langID, key.productID};
  std::string only;
  for (const std::string& f : fields) {
    only += only.empty() ? " AND `field` IN (?" : ", ?";
    args.emplace_back(f);
  }
  if (!only.empty()) only += ")";
  // One guarded statement: a field the machine rewrites meanwhile is either marked before the
  // rewrite (which clears the mark) or after it.
  auto done = db.Exec(
      "UPDATE `norvo_text_provenance` SET `reviewed_by` = ?, `reviewed_at` = NOW(6) WHERE "
      "`id_shop` = ? AND `id_lang` = ? AND `id_product` = ? AND `origin` IN ('machine', 'job') "
      "AND `reviewed_at` IS NULL" +
          only,
      args);
  if (!done) return errors::Fail(done.error());
  return done->rows_affected;
}

}  // namespace textProvenance
