#pragma once
// RFC 3339 date-times in the process's local zone, whole seconds, "Z" for a zero offset.

#include <ctime>
#include <string>

namespace version {

std::string FormatRFC3339(std::time_t when);
std::string NowRFC3339();

}  // namespace version
