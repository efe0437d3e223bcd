#pragma once
// The account subsystem's rows that the housekeeper deletes once they are no longer needed.

#include <vector>

#include "app/config/config.hpp"
#include "app/housekeeping/housekeeping.hpp"

namespace authService {

// Refresh tokens past their expiry (spent marks included); throttling counters whose window has
// ended and whose block, if any, has been served (a counter in that state starts again at its
// next hit anyway); sessions ended or expired longer than AUTH_SESSION_RETENTION ago.
std::vector<housekeeping::Sweep> Sweeps(const config::AuthConfig& auth);

}  // namespace authService
