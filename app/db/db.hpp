#pragma once
// The service's database: one always-present object that is either not connected yet or
// connected, and once connected stays so for the rest of the process (the pool is never replaced
// or closed). Until then every operation fails with ErrNoDatabase, which callers treat like any
// other database error. Copies share one connection state, so a repository made before the
// database came up uses it once it is there.

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "app/config/config.hpp"
#include "lib/async/repeat.hpp"
#include "lib/errors/errors.hpp"
#include "lib/sql/sql.hpp"

namespace db {

// Returned by every database operation while the database is not connected yet.
extern const errors::Error ErrNoDatabase;

// Opens and tunes the pool from the configuration. Errors: "failed to connect to database: %w",
// "failed to get database instance: %w".
errors::Result<std::shared_ptr<sql::Pool>> newMySQLDB(const config::DatabaseConfig& cfg);

// "database error: %w": how a service reports a failed statement.
errors::Error DatabaseError(const errors::Error& err);
// `not_found` when a single-row read found no row, DatabaseError otherwise.
errors::Error LookupError(const errors::Error& err, const errors::Error& not_found);

class Database {
 public:
  // Not connected yet.
  Database();
  // Connected over the given pool (not connected when it is null).
  explicit Database(std::shared_ptr<sql::Pool> pool);

  // The start-up step: does nothing when connected; otherwise opens the pool and, on failure,
  // logs the error and stays not connected. Call on the main thread before requests start.
  void Connect(const config::DatabaseConfig& cfg) const;
  // Uses the pool from now on and runs the waiting steps; false (pool dropped) when already
  // connected.
  bool Attach(std::shared_ptr<sql::Pool> pool) const;
  bool Connected() const;

  // Runs `step` once with the pool when connected: at once on the calling thread when it
  // already is, otherwise on the thread that connects, in the order of registration. For the
  // start-up work that needs the database (loads, table updates). A step must not hold a copy
  // of this Database: a waiting step lives as long as the connection state.
  using ConnectedStep = std::function<void(sql::Pool&)>;
  void OnConnected(ConnectedStep step) const;
  // The same, except that a step registered before the database connects runs before the pool
  // is used: until it returns, every operation still fails with ErrNoDatabase and no
  // OnConnected step has run. For the table upgrades, so that no request meets an old table.
  void BeforeConnected(ConnectedStep step) const;

  // The pool's operations, failing with ErrNoDatabase until connected.
  errors::Result<sql::Rows> Query(std::string_view statement,
                                  const std::vector<sql::Value>& args = {},
                                  sql::Rerun rerun = sql::Rerun::kOnConflict) const;
  errors::Result<sql::Row> QueryRow(std::string_view statement,
                                    const std::vector<sql::Value>& args = {},
                                    sql::Rerun rerun = sql::Rerun::kOnConflict,
                                    sql::Read read = sql::Read::kLocal) const;
  errors::Result<sql::ExecResult> Exec(std::string_view statement,
                                       const std::vector<sql::Value>& args = {},
                                       sql::Rerun rerun = sql::Rerun::kOnConflict) const;
  // A transaction run again after a conflict: see sql::Pool::Transact.
  errors::Status Transact(const sql::TxBody& body,
                          sql::Rerun rerun = sql::Rerun::kOnConflict) const;
  // A transaction left to the caller, never run again: prefer Transact.
  errors::Result<sql::Tx> Begin() const;
  // The pool itself, or ErrNoDatabase: for code written against sql::Querier.
  errors::Result<sql::Pool*> Pool() const;

 private:
  struct State;
  // Keeps `step` in the list while not connected, else runs it at once on the calling thread.
  void RunOrKeep(std::vector<ConnectedStep> State::*waiting, ConnectedStep step) const;

  std::shared_ptr<State> state_;
};

// The background task that connects a database that was not connected at start-up: tries every
// `interval` on a thread of its own, silently (the start-up step logged the first failure;
// newMySQLDB logs the success), and stops once connected or when destroyed.
class Reconnector {
 public:
  Reconnector(Database database, config::DatabaseConfig cfg,
              std::chrono::milliseconds interval = std::chrono::seconds(5));

 private:
  async::Repeat retry_;
};

}  // namespace db
