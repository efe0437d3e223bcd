#pragma once
// The terms lists (norvo_translation_terms), per shop and language pair.

#include <cstdint>
#include <vector>

#include "app/db/db.hpp"
#include "app/service/translationService/terms.hpp"
#include "lib/errors/errors.hpp"

namespace translationService {

class TermsStore {
 public:
  explicit TermsStore(db::Database db) : db_(std::move(db)) {}

  // The shop's terms from the source into the target language; "database error: %w".
  errors::Result<std::vector<Term>> List(uint64_t shopID, uint64_t sourceLangID,
                                         uint64_t targetLangID) const;

 private:
  db::Database db_;
};

}  // namespace translationService
