#pragma once
// The printf-style formatter applied to stored translation texts: %% prints a percent sign,
// %s %d %v print the next parameter's text form and %q the same in double quotes with escapes.
// A placeholder without a parameter, or with an unknown verb, is left as it stands.

#include <fmt/format.h>

#include <concepts>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "lib/errors/errors.hpp"

namespace i18n {

// The text form of a parameter: texts as they are, errors as their message, booleans as
// "true"/"false", numbers in decimal.
inline std::string ArgText(std::string_view s) { return std::string(s); }
inline std::string ArgText(const char* s) { return s ? std::string(s) : std::string(); }
inline std::string ArgText(const std::string& s) { return s; }
inline std::string ArgText(const errors::Error& e) { return e.What(); }
inline std::string ArgText(bool b) { return b ? "true" : "false"; }
template <class T>
requires(std::is_arithmetic_v<T> && !std::same_as<T, bool>) std::string ArgText(T v) {
  return fmt::to_string(v);
}

// Applies format to the parameter texts. Without a '%' in format it is returned unchanged.
std::string Sprintf(std::string_view format, std::span<const std::string> args);

}  // namespace i18n
