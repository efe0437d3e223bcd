#include "app/db/db.hpp"

#include "lib/log/log.hpp"

namespace db {
namespace {

std::shared_ptr<sql::Pool>& Handle() {
  static std::shared_ptr<sql::Pool> handle;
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

void Init(const config::DatabaseConfig& cfg) {
  if (Handle()) return;
  auto pool = newMySQLDB(cfg);
  if (!pool) {
    logging::Error("⚠️ No connection to database was possible to establish",
                   {{"error", pool.error().What()}});
    return;
  }
  Handle() = std::move(*pool);
}

std::shared_ptr<sql::Pool> DB() { return Handle(); }

errors::Result<sql::Pool*> Require(const std::shared_ptr<sql::Pool>& pool) {
  if (!pool) return errors::Fail(ErrNoDatabase);
  return pool.get();
}

}  // namespace db
