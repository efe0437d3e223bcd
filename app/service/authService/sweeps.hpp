#pragma once
// The account subsystem's rows that the housekeeper deletes once they are no longer needed.

#include <vector>

#include "app/housekeeping/housekeeping.hpp"

namespace authService {

// Refresh tokens past their expiry; throttling counters whose window has ended and whose block,
// if any, has been served (a counter in that state starts again at its next hit anyway).
std::vector<housekeeping::Sweep> Sweeps();

}  // namespace authService
