/*
 * Describes the rows to delete as data: each Sweep pairs a table and a condition with a function
 * that turns the current time into the condition's values.
 */
#include "app/service/authService/sweeps.hpp"

namespace authService {
namespace {

// The number of values must match the `?` marks of the condition that uses the function.
std::vector<sql::Value> Now(sql::Time now) { return {now}; }
std::vector<sql::Value> NowTwice(sql::Time now) { return {now, now}; }

// Sessions whose `column` (ended_at, expires_at) lies more than `keep` in the past.
housekeeping::Sweep SessionsPast(std::string name, std::string_view column,
                                 std::chrono::microseconds keep) {
  // The column name is joined into the SQL because names cannot be bound, so pass only constants.
  // A NULL `ended_at` never compares as less, which leaves unended sessions to the `expires_at`
  // sweep.
  return {.name = std::move(name),
          .table = "norvo_sessions",
          .key = "id",
          .condition = "`" + std::string(column) + "` < ?",
          .args = [keep](sql::Time now) { return std::vector<sql::Value>{now - keep}; }};
}

}  // namespace

std::vector<housekeeping::Sweep> Sweeps(const config::AuthConfig& auth) {
  const auto keep = std::chrono::duration_cast<std::chrono::microseconds>(auth.SessionRetention);
  return {
      {.name = "expired refresh tokens",
       .table = "norvo_refresh_tokens",
       .key = "id",
       .condition = "`expires_at` < ?",
       .args = Now},
      {.name = "finished throttling counters",
       .table = "norvo_auth_throttle",
       .key = "counter",
       .condition = "`window_ends` <= ? AND (`blocked_until` IS NULL OR `blocked_until` <= ?)",
       .args = NowTwice},
      SessionsPast("ended sessions", "ended_at", keep),
      SessionsPast("expired sessions", "expires_at", keep),
  };
}

}  // namespace authService
