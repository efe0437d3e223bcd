#include "app/utils/version/rfc3339.hpp"

#include <fmt/format.h>

#include <cstdlib>

namespace version {

std::string FormatRFC3339(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  std::string out =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  long offset_min = local.tm_gmtoff / 60;
  if (offset_min == 0) return out + "Z";
  char sign = offset_min < 0 ? '-' : '+';
  offset_min = std::labs(offset_min);
  return out + fmt::format("{}{:02}:{:02}", sign, offset_min / 60, offset_min % 60);
}

std::string NowRFC3339() { return FormatRFC3339(std::time(nullptr)); }

}  // namespace version
