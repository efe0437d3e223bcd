/*
 * Converts text to booleans, integers and durations, refusing input that does not match in full.
 * Both numeric parsers strip the sign, build an unsigned magnitude that is checked before each
 * step that could pass 2^63, and apply the sign last. Errors quote the text as it was passed in,
 * sign included, which is why the parsers consume a separate view.
 */
#include "lib/flags/values.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "lib/log/log.hpp"

namespace flags {
namespace {

// One more than INT64_MAX. Magnitudes may reach it so that the most negative value can be parsed;
// each parser refuses it at the end when there is no minus sign.
constexpr uint64_t kMaxMagnitude = uint64_t{1} << 63;  // |INT64_MIN|

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

errors::Error InvalidDuration(std::string_view text) {
  return errors::New("invalid duration " + logging::Quote(text));
}

errors::Error DurationRange(std::string_view text) {
  return errors::New("duration out of range " + logging::Quote(text));
}

// Nanoseconds per unit; both the micro sign and the Greek mu are accepted for micro.
constexpr std::array<std::pair<std::string_view, uint64_t>, 8> kUnits{{
    {"ns", 1},
    {"us", 1'000},
    {"\xC2\xB5s", 1'000},
    {"\xCE\xBCs", 1'000},
    {"ms", 1'000'000},
    {"s", 1'000'000'000},
    {"m", 60'000'000'000},
    {"h", 3'600'000'000'000},
}};

}  // namespace

errors::Result<bool> ParseBool(std::string_view text) {
  static constexpr std::array<std::string_view, 6> kTrue{"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::array<std::string_view, 6> kFalse{"0", "f", "F", "FALSE", "false", "False"};
  for (std::string_view t : kTrue) {
    if (text == t) return true;
  }
  for (std::string_view f : kFalse) {
    if (text == f) return false;
  }
  return errors::Fail(errors::New("invalid boolean " + logging::Quote(text)));
}

errors::Result<int64_t> ParseInt64(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return errors::Fail(errors::New("invalid integer " + logging::Quote(text)));
  uint64_t magnitude = 0;
  bool overflow = false;
  for (char c : digits) {
    if (!IsDigit(c)) return errors::Fail(errors::New("invalid integer " + logging::Quote(text)));
    // After an overflow the scan goes on without accumulating, so a stray character further along
    // is still reported as an invalid integer and not as a range error.
    if (!overflow) {
      const uint64_t digit = static_cast<uint64_t>(c - '0');
      // Tests before multiplying, so the magnitude never passes 2^63. With 922337203685477580 so
      // far, a digit 8 is accepted and gives exactly 2^63, while a 9 lowers the bound to
      // 922337203685477579 and overflows.
      if (magnitude > (kMaxMagnitude - digit) / 10) {
        overflow = true;
      } else {
        magnitude = magnitude * 10 + digit;
      }
    }
  }
  if (overflow || (!negative && magnitude == kMaxMagnitude)) {
    return errors::Fail(errors::New("integer out of range " + logging::Quote(text)));
  }
  if (negative) return static_cast<int64_t>(0 - magnitude);  // well-defined for INT64_MIN too
  return static_cast<int64_t>(magnitude);
}

errors::Result<std::chrono::nanoseconds> ParseDuration(std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Tested after the sign is removed, so "+0" and "-0" pass without a unit as well.
  if (s == "0") return std::chrono::nanoseconds{0};
  if (s.empty()) return errors::Fail(InvalidDuration(text));

  // Sum of the parts read so far, never above 2^63. The sign applies to the whole sum: "-1h30m" is
  // minus 90 minutes.
  uint64_t total = 0;
  while (!s.empty()) {
    if (!IsDigit(s.front()) && s.front() != '.') return errors::Fail(InvalidDuration(text));
    // Whole part; past the representable range it is an error, not a wrap.
    uint64_t whole = 0;
    size_t whole_digits = 0;
    while (whole_digits < s.size() && IsDigit(s[whole_digits])) {
      const uint64_t digit = static_cast<uint64_t>(s[whole_digits] - '0');
      if (whole > (kMaxMagnitude - digit) / 10) return errors::Fail(DurationRange(text));
      whole = whole * 10 + digit;
      ++whole_digits;
    }
    s.remove_prefix(whole_digits);
    // Fraction; digits beyond what fits add no precision and are skipped.
    uint64_t frac = 0;
    // The fraction is kept as frac / scale: "1.5h" gives whole 1, frac 5 and scale 10, and thus
    // 3600 s plus 5 * 360 s, or 90 minutes.
    double scale = 1;
    size_t frac_digits = 0;
    if (!s.empty() && s.front() == '.') {
      s.remove_prefix(1);
      bool saturated = false;
      while (frac_digits < s.size() && IsDigit(s[frac_digits])) {
        // The bound leaves room for one more digit of up to 9 within int64_t. Once a digit is
        // skipped, `saturated` keeps later ones out too, since they would land in the wrong
        // decimal place.
        if (!saturated && frac <= (std::numeric_limits<int64_t>::max() - 9) / 10) {
          frac = frac * 10 + static_cast<uint64_t>(s[frac_digits] - '0');
          scale *= 10;
        } else {
          saturated = true;
        }
        ++frac_digits;
      }
      s.remove_prefix(frac_digits);
    }
    // One side of the point may be empty, as in ".5s" or "1.s", but not both.
    if (whole_digits == 0 && frac_digits == 0) return errors::Fail(InvalidDuration(text));

    // The unit runs up to the next digit or point and is compared as a whole, so "1h30m" splits
    // into "h" and "m", and "ms" is not taken for "m".
    size_t unit_len = 0;
    while (unit_len < s.size() && s[unit_len] != '.' && !IsDigit(s[unit_len])) ++unit_len;
    if (unit_len == 0) {
      return errors::Fail(errors::New("missing unit in duration " + logging::Quote(text)));
    }
    const std::string_view unit_text = s.substr(0, unit_len);
    s.remove_prefix(unit_len);
    // No unit in the table is worth 0, so 0 marks an unknown one, and the division below cannot be
    // by zero.
    uint64_t unit = 0;
    for (const auto& [name, ns] : kUnits) {
      if (name == unit_text) unit = ns;
    }
    if (unit == 0) {
      return errors::Fail(errors::New("unknown unit " + logging::Quote(unit_text) +
                                      " in duration " + logging::Quote(text)));
    }

    // Dividing the limit keeps the multiplication from wrapping.
    if (whole > kMaxMagnitude / unit) return errors::Fail(DurationRange(text));
    uint64_t value = whole * unit;
    if (frac > 0) {
      // The cast drops what is below a nanosecond, so "0.5ns" adds nothing. The fraction adds at
      // most about one unit to a value of at most 2^63, so the sum cannot wrap before it is
      // checked.
      value +=
          static_cast<uint64_t>(static_cast<double>(frac) * (static_cast<double>(unit) / scale));
      if (value > kMaxMagnitude) return errors::Fail(DurationRange(text));
    }
    // Compares with the room that is left, which cannot underflow because `total` stays within the
    // limit.
    if (value > kMaxMagnitude - total) return errors::Fail(DurationRange(text));
    total += value;
  }
  if (negative) return std::chrono::nanoseconds{static_cast<int64_t>(0 - total)};
  if (total == kMaxMagnitude) return errors::Fail(DurationRange(text));
  return std::chrono::nanoseconds{static_cast<int64_t>(total)};
}

}  // namespace flags
