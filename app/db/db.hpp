#pragma once
// The process-wide database handle: opened at start-up; when that fails it stays absent until a
// background retry connects, then it is present for the rest of the process (never replaced or
// closed). Steps that need the database register with OnConnected and run once it is there.

#include <chrono>
#include <functional>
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

// While the handle is absent, tries newMySQLDB every `interval` on a thread of its own, silently
// (Init logged the first failure; newMySQLDB logs the success), and stops once it is present.
// Does nothing when the handle is already present or retrying has already started.
void KeepConnecting(const config::DatabaseConfig& cfg,
                    std::chrono::milliseconds interval = std::chrono::seconds(5));

// Runs `step` once with the pool when the handle becomes present: at once on the calling thread
// when it already is, otherwise on the thread that connects, in the order of registration. For
// the start-up work that needs the database (loads, table updates).
using ConnectedStep = std::function<void(std::shared_ptr<sql::Pool>)>;
void OnConnected(ConnectedStep step);

// The handle, or null while absent. Safe from any thread.
std::shared_ptr<sql::Pool> DB();

// The given pool; a null one stands for the process-wide handle, read at each call, so that a
// repository made before the database came up uses it once it is present. ErrNoDatabase when
// neither is there.
errors::Result<sql::Pool*> Require(const std::shared_ptr<sql::Pool>& pool);

}  // namespace db
