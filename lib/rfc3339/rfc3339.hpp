#pragma once
// RFC 3339 text of a moment in the process's local zone: "2025-03-01T14:05:09.5+01:00", with the
// fraction of the second trimmed of trailing zeros (none for whole seconds) and "Z" for a zero
// offset.

#include <chrono>
#include <string>

namespace rfc3339 {

std::string Format(std::chrono::sys_time<std::chrono::microseconds> t);

}  // namespace rfc3339
