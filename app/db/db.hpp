#pragma once
// The process-wide database handle: opened once at start-up, absent when that failed, and never
// replaced or retried afterwards.

#include <memory>

#include "app/config/config.hpp"
#include "lib/errors/errors.hpp"
#include "lib/sql/sql.hpp"

namespace db {

// Returned by every database operation while the handle is absent.
extern const errors::Error ErrNoDatabase;

// Opens and tunes the pool from the configuration. Errors: "failed to connect to database: %w",
// "failed to get database instance: %w".
errors::Result<std::shared_ptr<sql::Pool>> newMySQLDB(const config::DatabaseConfig& cfg);

// The start-up step: does nothing when the handle is present; otherwise opens it and, on failure,
// logs the error and leaves the handle absent. Call on the main thread before requests start.
void Init(const config::DatabaseConfig& cfg);

// The handle, or null when absent.
std::shared_ptr<sql::Pool> DB();

// The pool, or ErrNoDatabase when the given handle is null.
errors::Result<sql::Pool*> Require(const std::shared_ptr<sql::Pool>& pool);

}  // namespace db
