#pragma once
// The background retry behind db::KeepConnecting.

#include <chrono>
#include <memory>

#include "app/config/config.hpp"
#include "lib/sql/sql.hpp"

namespace db::detail {

// Publishes the pool and runs the waiting steps; false (pool dropped) when one was present.
bool Publish(std::shared_ptr<sql::Pool> pool);

// Starts the one retry thread unless it runs already.
void StartReconnecting(const config::DatabaseConfig& cfg, std::chrono::milliseconds interval);

}  // namespace db::detail
