#pragma once
// The one date-time type of the records: a moment with microsecond precision. The database
// holds local wall-clock times; the connection converts them in the process's local time zone.

#include "lib/sql/value.hpp"

namespace model {

using DateTime = sql::Time;

}  // namespace model
