#pragma once
// Brings a database's translation tables up to the catalogue file. For each language of the file
// that exists (not deleted) in norvo_language: missing scopes and components are created and
// missing texts inserted; a stored text that differs from the file's is replaced only when it is
// still a text the service shipped, so an operator's edit is never overwritten.
//
// "Shipped" is known from norvo_shipped_texts (made by the table upgrades), where the service
// records the SHA-256 of the text it last wrote (or found equal to its own) at each place, or, for
// a place it never recorded, from the hashes of the texts db/seed.sql shipped. Every write is
// guarded by what was read, so instances that sync at the same time never undo each other's or an
// operator's change.

#include <cstddef>
#include <memory>
#include <span>

#include "app/catalogue/catalogue.hpp"
#include "app/db/db.hpp"
#include "lib/errors/errors.hpp"
#include "lib/sql/sql.hpp"

namespace catalogue {

struct SyncReport {
  size_t inserted = 0;  // places that had no text
  size_t updated = 0;   // shipped texts replaced by the file's
  size_t kept = 0;      // texts someone edited, left as they are
};

errors::Result<SyncReport> Sync(sql::Querier& db, std::span<const Text> texts,
                                std::span<const Text> seed_hashes = SeedHashes());

// The step before each catalogue load: Sync with the built-in texts on the database. Logs what
// it changed, and a failure as a warning; the load goes on either way with what the tables hold.
class Syncer {
 public:
  explicit Syncer(db::Database db) : db_(std::move(db)) {}
  errors::Status operator()() const;

 private:
  db::Database db_;
};

}  // namespace catalogue
