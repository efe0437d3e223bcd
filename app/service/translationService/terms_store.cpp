#include "app/service/translationService/terms_store.hpp"

namespace translationService {

errors::Result<std::vector<Term>> TermsStore::List(uint64_t shopID, uint64_t sourceLangID,
                                                   uint64_t targetLangID) const {
  auto rows = db_.Query(
      "SELECT `term`, COALESCE(`translation`, `term`) FROM `norvo_translation_terms` WHERE "
      "`shop_id` = ? AND `source_lang_id` = ? AND `target_lang_id` = ? ORDER BY `term`",
      {shopID, sourceLangID, targetLangID});
  if (!rows) return errors::Fail(db::DatabaseError(rows.error()));
  std::vector<Term> out;
  out.reserve(rows->size());
  for (const sql::Row& row : *rows) out.push_back({row[0].Text(), row[1].Text()});
  return out;
}

}  // namespace translationService
