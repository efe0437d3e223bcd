#pragma once
// Strict text-to-value conversions shared by command-line flags and environment settings.

#include <chrono>
#include <cstdint>
#include <string_view>

#include "lib/errors/errors.hpp"

namespace flags {

// 1, t, T, TRUE, true, True and 0, f, F, FALSE, false, False; nothing else.
errors::Result<bool> ParseBool(std::string_view text);

// Decimal digits with an optional leading sign; no blanks, no base prefix; range-checked.
errors::Result<int64_t> ParseInt64(std::string_view text);

// A signed sequence of decimal numbers (fractions allowed), each followed by one of the units
// ns, us, µs, ms, s, m, h ("1h30m", "1.5h", "-300ms"); "0" alone needs no unit. Range-checked.
errors::Result<std::chrono::nanoseconds> ParseDuration(std::string_view text);

}  // namespace flags
