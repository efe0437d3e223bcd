#pragma once
// A value sent to or read from the database: null, a signed or unsigned integer, a double,
// text (also blobs), or a date-time.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace sql {

// A moment in time. Date-time columns hold local wall-clock times: values are written in the
// process's local time zone and read back from it, so a round trip keeps the moment.
using Time = std::chrono::sys_time<std::chrono::microseconds>;

// The system clock cut to the microseconds a DATETIME(6) column keeps, so that a value written
// and read back compares equal to the one in memory.
inline Time Now() {
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

class Value {
 public:
  using Storage = std::variant<std::monostate, int64_t, uint64_t, double, std::string, Time>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool v) : v_(int64_t{v ? 1 : 0}) {}
  template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
      Value(T v) {
    if constexpr (std::is_signed_v<T>) {
      v_ = static_cast<int64_t>(v);
    } else {
      v_ = static_cast<uint64_t>(v);
    }
  }
  Value(double v) : v_(v) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(std::string_view v) : v_(std::string(v)) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(Time v) : v_(v) {}
  template <class T>
  Value(const std::optional<T>& v) {
    if (v) *this = Value(*v);
  }

  bool IsNull() const noexcept { return std::holds_alternative<std::monostate>(v_); }
  const Storage& Get() const noexcept { return v_; }

  // Typed reads. A null reads as the zero value (empty text, epoch); use the Opt forms to tell
  // null apart. Integers convert between signedness and from decimal text when in range. A value
  // of an unrelated kind is a programming fault and throws std::logic_error.
  int64_t Int64() const;
  uint64_t Uint64() const;
  double Double() const;
  bool Bool() const { return Int64() != 0; }
  std::string Text() const;
  Time TimeValue() const;

  std::optional<std::string> OptText() const;
  std::optional<Time> OptTime() const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  Storage v_;
};

}  // namespace sql
