#include "app/service/authService/sweeps.hpp"

namespace authService {
namespace {

std::vector<sql::Value> Now(sql::Time now) { return {now}; }
std::vector<sql::Value> NowTwice(sql::Time now) { return {now, now}; }

}  // namespace

std::vector<housekeeping::Sweep> Sweeps() {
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
  };
}

}  // namespace authService
