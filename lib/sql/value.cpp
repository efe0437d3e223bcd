/*
 * Reads a stored value as the type the caller asks for. Each accessor settles null first, then
 * tries its own kind, then the kinds it can convert, and throws for the rest.
 */
#include "lib/sql/value.hpp"

#include <fmt/format.h>

#include <charconv>
#include <limits>
#include <stdexcept>

namespace sql {
namespace {

template <class T>
T ParseNumber(const std::string& text) {
  T out{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // Both tests are needed: from_chars stops quietly at the first byte it cannot use, so "12a"
  // would read as 12. Empty text and numbers too large for T fail through ec.
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw std::logic_error(fmt::format("sql: text {:?} is not a number of the asked kind", text));
  }
  return out;
}

[[noreturn]] void WrongKind(const char* wanted) {
  throw std::logic_error(fmt::format("sql: value cannot be read as {}", wanted));
}

}  // namespace

int64_t Value::Int64() const {
  if (IsNull()) return 0;
  if (auto* v = std::get_if<int64_t>(&v_)) return *v;
  if (auto* v = std::get_if<uint64_t>(&v_)) {
    // The limit is compared as unsigned, because casting first would turn 9223372036854775808 into
    // a negative number.
    if (*v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      throw std::logic_error("sql: unsigned value out of the signed range");
    }
    return static_cast<int64_t>(*v);
  }
  if (auto* v = std::get_if<std::string>(&v_)) return ParseNumber<int64_t>(*v);
  WrongKind("a signed integer");
}

uint64_t Value::Uint64() const {
  if (IsNull()) return 0;
  if (auto* v = std::get_if<uint64_t>(&v_)) return *v;
  if (auto* v = std::get_if<int64_t>(&v_)) {
    // Without this test the cast would wrap -1 to 18446744073709551615.
    if (*v < 0) throw std::logic_error("sql: negative value read as unsigned");
    return static_cast<uint64_t>(*v);
  }
  if (auto* v = std::get_if<std::string>(&v_)) return ParseNumber<uint64_t>(*v);
  WrongKind("an unsigned integer");
}

double Value::Double() const {
  if (IsNull()) return 0;
  if (auto* v = std::get_if<double>(&v_)) return *v;
  // Integers beyond 2^53 may be rounded here, as a double has 53 bits of precision.
  if (auto* v = std::get_if<int64_t>(&v_)) return static_cast<double>(*v);
  if (auto* v = std::get_if<uint64_t>(&v_)) return static_cast<double>(*v);
  if (auto* v = std::get_if<std::string>(&v_)) return ParseNumber<double>(*v);
  WrongKind("a double");
}

std::string Value::Text() const {
  if (IsNull()) return {};
  if (auto* v = std::get_if<std::string>(&v_)) return *v;
  if (auto* v = std::get_if<int64_t>(&v_)) return std::to_string(*v);
  if (auto* v = std::get_if<uint64_t>(&v_)) return std::to_string(*v);
  // Doubles and date-times end here: they have no text form.
  WrongKind("text");
}

Time Value::TimeValue() const {
  if (IsNull()) return Time{};
  if (auto* v = std::get_if<Time>(&v_)) return *v;
  WrongKind("a date-time");
}

std::optional<std::string> Value::OptText() const {
  // Null must be caught before the call, since Text would return an empty string for it.
  if (IsNull()) return std::nullopt;
  return Text();
}

std::optional<Time> Value::OptTime() const {
  if (IsNull()) return std::nullopt;
  return TimeValue();
}

}  // namespace sql
