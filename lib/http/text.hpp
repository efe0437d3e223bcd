#pragma once
// Small text helpers shared by the framework's sources: ASCII case folding and URL decoding.

#include <optional>
#include <string>
#include <string_view>

namespace http::text {

constexpr char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool EqualFold(std::string_view a, std::string_view b);
bool StartsWithFold(std::string_view text, std::string_view prefix);
std::string ToLower(std::string_view s);
std::string_view Trim(std::string_view s);

// Percent-decoding; with plus_is_space, '+' becomes a blank (query strings and forms).
// A malformed escape is kept as it stands.
std::string Unescape(std::string_view s, bool plus_is_space);

// Value of a "; name=value" parameter of a header such as Content-Type, unquoted.
std::optional<std::string> HeaderParam(std::string_view header, std::string_view name);
// The header value up to its first ';', trimmed.
std::string_view MediaType(std::string_view header);

}  // namespace http::text

#include <ctime>

namespace http::text {
// IMF-fixdate, e.g. "Sun, 06 Nov 1994 08:49:37 GMT".
std::string HttpDate(std::time_t t);
// Drops CR, LF and NUL, which would end a header line early.
std::string HeaderSafe(std::string_view value);
}  // namespace http::text
