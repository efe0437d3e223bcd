#pragma once
// The terms lists (norvo_translation_terms), per shop and language pair.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "app/db/db.hpp"
#include "app/service/translationService/terms.hpp"
#include "lib/errors/errors.hpp"

namespace translationService {

// A term stored with a translation equal to itself is kept as it is.
class TermsStore {
 public:
  explicit TermsStore(db::Database db) : db_(std::move(db)) {}

  // The shop's terms from the source into the target language; "database error: %w".
  errors::Result<std::vector<Term>> List(uint64_t shopID, uint64_t sourceLangID,
                                         uint64_t targetLangID) const;

  // Replaces that list with `terms` (no two alike), `also` (the audit row, given the number of
  // terms the list held) in the same transaction; a transaction conflict runs it again, up to
  // three times. "database error: %w".
  using AlsoInReplace = std::function<errors::Status(sql::Querier&, uint64_t before)>;
  errors::Status Replace(uint64_t shopID, uint64_t sourceLangID, uint64_t targetLangID,
                         std::span<const Term> terms, const AlsoInReplace& also) const;

 private:
  errors::Status ReplaceOnce(uint64_t shopID, uint64_t sourceLangID, uint64_t targetLangID,
                             std::span<const Term> terms, const AlsoInReplace& also) const;

  db::Database db_;
};

}  // namespace translationService
