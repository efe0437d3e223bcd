/*
 * Loads and replaces the terms list of one shop and language pair. Replace is a retry loop around
 * ReplaceOnce, which deletes the old rows, inserts the new ones and runs the caller's step in one
 * transaction. List reads the rows back in the form that ProtectTerms takes.
 */
#include "app/service/translationService/terms_store.hpp"

namespace translationService {

errors::Result<std::vector<Term>> TermsStore::List(uint64_t shopID, uint64_t sourceLangID,
                                                   uint64_t targetLangID) const {
  // A NULL translation means the term is kept as it is; COALESCE returns the term itself, so
  // callers need no special case.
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

errors::Status TermsStore::Replace(uint64_t shopID, uint64_t sourceLangID, uint64_t targetLangID,
                                  std::span<const Term> terms, const AlsoInReplace& also) const {
  // Each attempt is a whole new transaction. Only a conflict is tried again, on attempts 1 and 2;
  // another error, or a conflict on attempt 3, is returned wrapped.
  for (int attempt = 1;; ++attempt) {
    auto done = ReplaceOnce(shopID, sourceLangID, targetLangID, terms, also);
    if (done || attempt == 3 || !errors::Is(done.error(), sql::ErrTxConflict)) {
      if (!done) return errors::Fail(db::DatabaseError(done.error()));
      return done;
    }
  }
}

// Errors are returned unwrapped, so that Replace can test them for ErrTxConflict. Every early
// return comes before Commit.
errors::Status TermsStore::ReplaceOnce(uint64_t shopID, uint64_t sourceLangID,
                                       uint64_t targetLangID, std::span<const Term> terms,
                                       const AlsoInReplace& also) const {
  auto tx = db_.Begin();
  if (!tx) return errors::Fail(tx.error());
  // Deleting has to come first, or it would take the new rows too. An empty `terms` therefore just
  // clears the list.
  auto removed = tx->Exec(
      "DELETE FROM `norvo_translation_terms` WHERE `shop_id` = ? AND `source_lang_id` = ? AND "
      "`target_lang_id` = ?",
      {shopID, sourceLangID, targetLangID});
  if (!removed) return errors::Fail(removed.error());
  for (const Term& t : terms) {
    // Kept as it is: NULL, so that the row says so whatever the term.
    sql::Value translation = t.translation == t.term ? sql::Value(nullptr) : sql::Value(t.translation);
    auto added = tx->Exec(
        "INSERT INTO `norvo_translation_terms` (`shop_id`, `source_lang_id`, `target_lang_id`, "
        "`term`, `translation`, `created_at`) VALUES (?, ?, ?, ?, ?, NOW(6))",
        {shopID, sourceLangID, targetLangID, t.term, translation});
    if (!added) return errors::Fail(added.error());
  }
  if (also) {
    // Gets the number of rows deleted, which is the size of the old list. Its failure prevents the
    // commit, and since a retry calls it again, it should act only through the transaction.
    if (auto ok = also(*tx, removed->rows_affected); !ok) return errors::Fail(ok.error());
  }
  if (auto committed = tx->Commit(); !committed) return errors::Fail(committed.error());
  return {};
}

}  // namespace translationService
