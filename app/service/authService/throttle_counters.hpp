#pragma once
// The rows of norvo_auth_throttle: one per counter key, with its hits, the end of its window and
// the end of its block. Each change is one statement; reads compare the stored times with now.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/db/db.hpp"
#include "lib/errors/errors.hpp"
#include "lib/sql/sql.hpp"

namespace authService::throttle {

// `limit` hits inside `window` block the counter's subject for `block`; a limit of 0 is off.
struct Rule {
  int64_t limit = 0;
  std::chrono::nanoseconds window{0};
  std::chrono::nanoseconds block{0};
  bool On() const { return limit > 0; }
};

// Counts one hit and returns the count it made: a counter whose window has ended starts anew.
errors::Result<int64_t> Hit(const db::Database& db, std::string_view key, const Rule& rule,
                            sql::Time now);

// Takes back a hit counted in the window that is still running.
errors::Status Unhit(const db::Database& db, std::string_view key, const Rule& rule, sql::Time now);

// A blocked counter among `keys` and the end of its block.
struct Block {
  std::string key;
  sql::Time until;
};
errors::Result<std::vector<Block>> Blocks(const db::Database& db, std::span<const std::string> keys,
                                          sql::Time now);

// Forgets the counter.
errors::Status Clear(const db::Database& db, std::string_view key);

// The key of a counter: SHA-256 of its kind and subject.
std::string Key(std::string_view kind, std::string_view subject);

}  // namespace authService::throttle
