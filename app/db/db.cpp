#include "app/db/db.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "lib/log/log.hpp"

namespace db {

// The pool goes from absent to present once. It is written under mu before `present` is set
// and never again, so a reader that sees `present` may read it without the lock.
struct Database::State {
  std::mutex mu;
  std::shared_ptr<sql::Pool> pool;
  std::atomic<bool> present{false};
  std::vector<ConnectedStep> steps;      // waiting for the pool, guarded by mu
  std::vector<ConnectedStep> preparing;  // to run before it is published, guarded by mu
};

const errors::Error ErrNoDatabase = errors::New("database connection is not available");

errors::Result<std::shared_ptr<sql::Pool>> newMySQLDB(const config::DatabaseConfig& cfg) {
  // A connection text that does not parse is not rejected on its own: it makes the connection
  // attempt fail, under the same message as an unreachable server.
  auto options = sql::ParseDSN(cfg.GetDSN());
  if (!options) return errors::Fail(errors::Wrap("failed to connect to database", options.error()));
  options->conflict_retries = static_cast<int>(std::clamp<int64_t>(cfg.ConflictRetries, 0, 100));
  options->causal_reads = cfg.SyncWait;
  auto pool = sql::Pool::Open(*options);
  if (!pool) return errors::Fail(errors::Wrap("failed to connect to database", pool.error()));
  if (*pool == nullptr) {
    return errors::Fail(errors::Wrap("failed to get database instance",
                                     errors::New("connection pool not available")));
  }
  (*pool)->SetMaxIdleConns(cfg.MaxIdleConns);
  (*pool)->SetMaxOpenConns(cfg.MaxOpenConns);
  (*pool)->SetConnMaxLifetime(cfg.ConnMaxLifetime);
  logging::Print("✓ Database connection established successfully");
  return *pool;
}

errors::Error DatabaseError(const errors::Error& err) {
  return errors::Wrap("database error", err);
}

errors::Error LookupError(const errors::Error& err, const errors::Error& not_found) {
  if (errors::Is(err, sql::ErrRecordNotFound)) return not_found;
  return DatabaseError(err);
}

Database::Database() : state_(std::make_shared<State>()) {}

Database::Database(std::shared_ptr<sql::Pool> pool) : Database() {
  if (pool) Attach(std::move(pool));
}

void Database::Connect(const config::DatabaseConfig& cfg) const {
  if (Connected()) return;
  auto pool = newMySQLDB(cfg);
  if (!pool) {
    logging::Error("⚠️ No connection to database was possible to establish",
                   {{"error", pool.error().What()}});
    return;
  }
  Attach(std::move(*pool));
}

bool Database::Attach(std::shared_ptr<sql::Pool> pool) const {
  State& s = *state_;
  std::vector<ConnectedStep> steps;
  for (;;) {  // the preparing steps first, outside the lock; then publish
    {
      std::lock_guard lock(s.mu);
      if (s.present.load(std::memory_order_relaxed)) return false;
      if (s.preparing.empty()) break;
      steps.swap(s.preparing);
    }
    for (auto& step : steps) step(*pool);
    steps.clear();
  }
  {
    std::lock_guard lock(s.mu);
    if (s.present.load(std::memory_order_relaxed)) return false;
    s.pool = std::move(pool);
    s.present.store(true, std::memory_order_release);
    steps.swap(s.steps);
  }
  for (auto& step : steps) step(*s.pool);
  return true;
}

bool Database::Connected() const { return state_->present.load(std::memory_order_acquire); }

void Database::RunOrKeep(std::vector<ConnectedStep> State::*waiting, ConnectedStep step) const {
  State& s = *state_;
  {
    std::lock_guard lock(s.mu);
    if (!s.present.load(std::memory_order_relaxed)) {
      (s.*waiting).push_back(std::move(step));
      return;
    }
  }
  step(*s.pool);
}

void Database::OnConnected(ConnectedStep step) const { RunOrKeep(&State::steps, std::move(step)); }

void Database::BeforeConnected(ConnectedStep step) const {
  RunOrKeep(&State::preparing, std::move(step));
}

errors::Result<sql::Pool*> Database::Pool() const {
  if (!Connected()) return errors::Fail(ErrNoDatabase);
  return state_->pool.get();  // a present pool is never replaced, so the pointer stays valid
}

errors::Result<sql::Rows> Database::Query(std::string_view statement,
                                          const std::vector<sql::Value>& args,
                                          sql::Rerun rerun) const {
  auto pool = Pool();
  if (!pool) return errors::Fail(pool.error());
  return (*pool)->Query(statement, args, rerun);
}

errors::Result<sql::Row> Database::QueryRow(std::string_view statement,
                                            const std::vector<sql::Value>& args,
                                            sql::Rerun rerun, sql::Read read) const {
  auto pool = Pool();
  if (!pool) return errors::Fail(pool.error());
  return (*pool)->QueryRow(statement, args, rerun, read);
}

errors::Result<sql::ExecResult> Database::Exec(std::string_view statement,
                                               const std::vector<sql::Value>& args,
                                               sql::Rerun rerun) const {
  auto pool = Pool();
  if (!pool) return errors::Fail(pool.error());
  return (*pool)->Exec(statement, args, rerun);
}

errors::Status Database::Transact(const sql::TxBody& body, sql::Rerun rerun) const {
  auto pool = Pool();
  if (!pool) return errors::Fail(pool.error());
  return (*pool)->Transact(body, rerun);
}

errors::Result<sql::Tx> Database::Begin() const {
  auto pool = Pool();
  if (!pool) return errors::Fail(pool.error());
  return (*pool)->Begin();
}

}  // namespace db
