#include "app/db/db.hpp"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "app/db/reconnect.hpp"
#include "lib/log/log.hpp"

namespace db {
namespace {

// The handle goes from absent to present once. It is written under mu before `present` is set
// and never again, so a reader that sees `present` may read it without the lock.
struct Handle {
  std::mutex mu;
  std::shared_ptr<sql::Pool> pool;
  std::atomic<bool> present{false};
  std::vector<ConnectedStep> steps;  // waiting for the handle, guarded by mu
};

Handle& TheHandle() {
  static Handle handle;
  return handle;
}

}  // namespace

const errors::Error ErrNoDatabase = errors::New("database connection is not available");

errors::Result<std::shared_ptr<sql::Pool>> newMySQLDB(const config::DatabaseConfig& cfg) {
  // A connection text that does not parse is not rejected on its own: it makes the connection
  // attempt fail, under the same message as an unreachable server.
  auto options = sql::ParseDSN(cfg.GetDSN());
  if (!options) return errors::Fail(errors::Wrap("failed to connect to database", options.error()));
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

namespace detail {

// Publishes the pool unless one is already there (then the new one is dropped), and runs the
// steps that waited for it. True when this call published it.
bool Publish(std::shared_ptr<sql::Pool> pool) {
  Handle& h = TheHandle();
  std::vector<ConnectedStep> steps;
  {
    std::lock_guard lock(h.mu);
    if (h.present.load(std::memory_order_relaxed)) return false;
    h.pool = std::move(pool);
    h.present.store(true, std::memory_order_release);
    steps.swap(h.steps);
  }
  for (auto& step : steps) step(h.pool);
  return true;
}

}  // namespace detail

void Init(const config::DatabaseConfig& cfg) {
  if (DB()) return;
  auto pool = newMySQLDB(cfg);
  if (!pool) {
    logging::Error("⚠️ No connection to database was possible to establish",
                   {{"error", pool.error().What()}});
    return;
  }
  detail::Publish(std::move(*pool));
}

void KeepConnecting(const config::DatabaseConfig& cfg, std::chrono::milliseconds interval) {
  if (DB()) return;
  detail::StartReconnecting(cfg, interval);
}

void OnConnected(ConnectedStep step) {
  Handle& h = TheHandle();
  {
    std::lock_guard lock(h.mu);
    if (!h.present.load(std::memory_order_relaxed)) {
      h.steps.push_back(std::move(step));
      return;
    }
  }
  step(h.pool);
}

std::shared_ptr<sql::Pool> DB() {
  const Handle& h = TheHandle();
  if (!h.present.load(std::memory_order_acquire)) return nullptr;
  return h.pool;
}

errors::Result<sql::Pool*> Require(const std::shared_ptr<sql::Pool>& pool) {
  if (pool) return pool.get();
  const Handle& h = TheHandle();
  if (!h.present.load(std::memory_order_acquire)) return errors::Fail(ErrNoDatabase);
  return h.pool.get();  // present handles are never replaced, so the pointer stays valid
}

}  // namespace db
