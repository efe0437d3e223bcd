/*
 * Builds the retry callback, which returns the interval to be run again and nullopt once the
 * database is connected.
 */
#include "app/db/db.hpp"

namespace db {

Reconnector::Reconnector(Database database, config::DatabaseConfig cfg,
                         std::chrono::milliseconds interval)
    : retry_(interval,
             [database = std::move(database), cfg = std::move(cfg),
              interval]() -> std::optional<std::chrono::milliseconds> {
               if (database.Connected()) return std::nullopt;
               if (auto pool = newMySQLDB(cfg)) database.Attach(std::move(*pool));
               // Asked again because Attach also returns false when another thread connected
               // first.
               if (database.Connected()) return std::nullopt;
               return interval;
             }) {}

}  // namespace db
