#pragma once
// The text form of date-times in replies: RFC 3339 in the process's local zone, with the
// fraction of the second trimmed of trailing zeros ("2025-03-01T14:05:09.5+01:00") and "Z"
// when the offset is zero.

#include <string>

#include "app/model/datetime.hpp"

namespace view {

std::string FormatDateTime(model::DateTime t);

}  // namespace view
