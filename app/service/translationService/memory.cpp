/*
 * Reads, writes and clears stored translations in one SQL table, where a row is found by target
 * language, source language and hash. Lookup and Store each use a single statement however many
 * entries they are given, with a placeholder list built to match the bound values. Clear removes a
 * whole target language inside a transaction, which the caller's own step can join.
 */
#include "app/service/translationService/memory.hpp"

#include <vector>

namespace translationService {
namespace {

// ", ?" repeated: the placeholders of a list, never its values.
std::string Placeholders(size_t n, std::string_view one) {
  // Placeholders(3, "?") gives "?, ?, ?". A count of 0 gives an empty string and so invalid SQL,
  // which is why Lookup and Store return early on empty input.
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) out += ", ";
    out += one;
  }
  return out;
}

}  // namespace

errors::Result<std::map<std::string, std::string>> Memory::Lookup(
    uint64_t sourceLangID, uint64_t targetLangID, std::span<const std::string> hashes) const {
  std::map<std::string, std::string> out;
  if (hashes.empty()) return out;
  // Bound in the order of the WHERE clause, target before source: the reverse of the parameters.
  std::vector<sql::Value> args{targetLangID, sourceLangID};
  for (const std::string& h : hashes) args.emplace_back(h);
  auto rows = db_.Query(
      "SELECT `source_hash`, `translation` FROM `norvo_translation_memory` WHERE "
      "`target_lang_id` = ? AND `source_lang_id` = ? AND `source_hash` IN (" +
          Placeholders(hashes.size(), "?") + ")",
      args);
  if (!rows) return errors::Fail(db::DatabaseError(rows.error()));
  for (const sql::Row& row : *rows) out.emplace(row[0].Text(), row[1].Text());
  return out;
}

errors::Status Memory::Store(uint64_t sourceLangID, uint64_t targetLangID,
                             std::span<const std::pair<std::string, std::string>> entries) const {
  if (entries.empty()) return {};
  std::vector<sql::Value> args;
  // Four values per entry, in column order; `created_at` comes from NOW(6) in the statement and
  // binds nothing.
  for (const auto& [hash, part] : entries) {
    args.emplace_back(targetLangID);
    args.emplace_back(sourceLangID);
    args.emplace_back(hash);
    args.emplace_back(part);
  }
  auto done = db_.Exec(
      "INSERT INTO `norvo_translation_memory` (`target_lang_id`, `source_lang_id`, "
      "`source_hash`, `translation`, `created_at`) VALUES " +
          Placeholders(entries.size(), "(?, ?, ?, ?, NOW(6))") +
          " ON DUPLICATE KEY UPDATE `translation` = VALUES(`translation`), "
          "`created_at` = VALUES(`created_at`)",
      args);
  if (!done) return errors::Fail(db::DatabaseError(done.error()));
  return {};
}

errors::Result<uint64_t> Memory::Clear(uint64_t targetLangID, const AlsoInClear& also) const {
  // Run again from its start after a conflict (a Galera certification failure): see sql::Pool.
  uint64_t cleared = 0;
  auto done = db_.Transact([&](sql::Tx& tx) -> errors::Status {
    auto deleted =
        tx.Exec("DELETE FROM `norvo_translation_memory` WHERE `target_lang_id` = ?", {targetLangID});
    if (!deleted) return errors::Fail(deleted.error());
    // Assigned, not added to, so that a second run replaces the count of the one rolled back.
    // `also` runs again too, so its effects must stay within `tx`.
    cleared = deleted->rows_affected;
    if (also) return also(tx, cleared);
    return {};
  });
  if (!done) return errors::Fail(db::DatabaseError(done.error()));
  return cleared;
}

}  // namespace translationService
