#pragma once
// Housekeeping: rows that are no longer needed (expired refresh tokens, finished throttling
// windows, ...) deleted in the background, once a minute, in small batches, by one instance at a
// time (the lease "housekeeping"; GET_LOCK does not hold on a Galera cluster).
//
// Each sweep names a table, its one-column primary key and the condition under which a row may
// go. A run first reads up to `chunk` keys that meet the condition (a plain read, which locks
// nothing), then deletes exactly those keys, with the condition checked again, so that the delete
// locks only the rows it removes (never a range a sign-in needs) and a row that changed in
// between (a throttling counter hit again) stays. Each sweep removes at most `batch` rows a run.
//
// Adding a sweep (another subsystem's table):
//   1. Give the condition an index (a table-upgrade step), so the read does not scan the table.
//   2. Write a function that returns the sweep, beside the code that owns the table:
//        housekeeping::Sweep SentEmails(std::chrono::seconds keep) {
//          return {.name = "sent e-mails", .table = "norvo_email_queue", .key = "id",
//                  .condition = "`sent_at` < ?",
//                  .args = [keep](sql::Time now) { return std::vector<sql::Value>{now - keep}; }};
//        }
//   3. Add it to the list that web::Build (app/delivery/web/build.cpp) hands to the Housekeeper.
// Table, key and condition are fixed texts of the code; values go through `args` only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "app/db/db.hpp"
#include "lib/async/repeat.hpp"
#include "lib/errors/errors.hpp"
#include "lib/sql/sql.hpp"

namespace housekeeping {

struct Sweep {
  std::string name;       // for the log: "expired refresh tokens"
  std::string table;      // norvo_refresh_tokens
  std::string key;        // its primary key (one column)
  std::string condition;  // SQL: when a row may go, with ? placeholders
  // The placeholders' values for a run at `now` (the process's clock).
  std::function<std::vector<sql::Value>(sql::Time now)> args;
};

struct Options {
  std::chrono::milliseconds interval = std::chrono::minutes(1);
  int64_t batch = 1000;  // rows per sweep and run, at most
  int64_t chunk = 100;   // rows per DELETE
  std::string holder;    // empty: lease::ThisProcess()
};

// What one run did: whether this instance held the lease, and the rows each sweep deleted.
struct Report {
  bool held = false;
  std::vector<uint64_t> deleted;  // one per sweep, in order
};

// The name of the lease the runs take.
inline constexpr std::string_view kLease = "housekeeping";

// One run of every sweep, when this holder has (or takes) the lease. The lease is kept between
// runs (renewed before each delete) so one instance does the work while it lives; another takes
// over once it has expired. Stops, keeping what it deleted, when the lease is lost.
errors::Result<Report> RunOnce(sql::Querier& db, std::span<const Sweep> sweeps,
                               const Options& options);

// Frees the lease when this holder has it (at shutdown, so another instance takes over at once).
errors::Status Release(sql::Querier& db, const Options& options);

// The background task: RunOnce every interval on a thread of its own while the database is
// connected; logs what it deleted and what failed. Releases the lease when destroyed.
class Housekeeper {
 public:
  Housekeeper(db::Database db, std::vector<Sweep> sweeps, Options options);
  ~Housekeeper();
  Housekeeper(const Housekeeper&) = delete;
  Housekeeper& operator=(const Housekeeper&) = delete;

 private:
  db::Database db_;
  Options options_;
  std::unique_ptr<async::Repeat> repeat_;
};

}  // namespace housekeeping
