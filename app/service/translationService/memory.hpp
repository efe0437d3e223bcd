#pragma once
// The translation memory (norvo_translation_memory): what Cloud Translation answered for a
// cleaned field, by the SHA-256 of that field and the source and target language. An entry is
// the reply's part inside the field's wrapper, so it is rebuilt against each source that uses
// it; whether it may be used is decided there, not here.

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>

#include "app/db/db.hpp"
#include "lib/errors/errors.hpp"

namespace translationService {

class Memory {
 public:
  explicit Memory(db::Database db) : db_(std::move(db)) {}

  // hash -> stored part, for those of the hashes that have an entry.
  errors::Result<std::map<std::string, std::string>> Lookup(
      uint64_t sourceLangID, uint64_t targetLangID, std::span<const std::string> hashes) const;
  // Writes (hash, part) entries, replacing what the same keys held.
  errors::Status Store(uint64_t sourceLangID, uint64_t targetLangID,
                       std::span<const std::pair<std::string, std::string>> entries) const;
  // Every entry into the language; the number removed. `also` runs in the same transaction with
  // that number (the audit row of the clearing), so that both commit or neither does.
  using AlsoInClear = std::function<errors::Status(sql::Querier&, uint64_t removed)>;
  errors::Result<uint64_t> Clear(uint64_t targetLangID, const AlsoInClear& also = {}) const;

 private:
  db::Database db_;
};

}  // namespace translationService
