/*
 * Turns whole-second clock values into text by widening them to microseconds, the precision handed
 * to the shared formatter.
 */
#include "app/utils/version/rfc3339.hpp"

#include <chrono>

#include "lib/rfc3339/rfc3339.hpp"

namespace version {

std::string FormatRFC3339(std::time_t when) {
  return rfc3339::Format(std::chrono::time_point_cast<std::chrono::microseconds>(
      std::chrono::system_clock::from_time_t(when)));
}

std::string NowRFC3339() { return FormatRFC3339(std::time(nullptr)); }

}  // namespace version
