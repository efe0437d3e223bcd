/*
 * Writes a moment as local-time text, splitting off the microseconds before the zone conversion
 * and adding them back as a fraction.
 */
#include "lib/rfc3339/rfc3339.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <ctime>

#include "lib/tz/tz.hpp"

namespace rfc3339 {

std::string Format(std::chrono::sys_time<std::chrono::microseconds> t) {
  // Rounding down keeps micros within 0 to 999999 before 1970 too: -0.25 s becomes second -1 and
  // 750000.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(t);
  const auto micros = (t - seconds).count();
  const std::time_t whole = seconds.time_since_epoch().count();
  const std::tm local = tz::Local(whole);

  std::string out =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  if (micros != 0) {
    std::string fraction = fmt::format("{:06}", micros);
    // 500000 becomes "5"; micros is not zero here, so a digit remains.
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += '.';
    out += fraction;
  }
  const long offset = local.tm_gmtoff;
  if (offset == 0) {
    out += 'Z';
  } else {
    const long minutes = std::labs(offset) / 60;
    out += fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  }
  return out;
}

}  // namespace rfc3339
