/*
 * Compares, trims, decodes and formats the short strings of HTTP messages. Case-insensitive
 * matching rests on EqualFold, which StartsWithFold and HeaderParam share. Trim and MediaType
 * return views into the caller's text, which must outlive them, while the functions returning
 * std::string give independent copies. No state is kept between calls.
 */
#include "lib/http/text.hpp"

namespace http::text {

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool StartsWithFold(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualFold(text.substr(0, prefix.size()), prefix);
}

std::string ToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

namespace {
// Returns -1 for a character that is no hex digit, which lets Unescape tell a bad escape from a
// zero.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string Unescape(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // Both digits must exist: in "%41" at i = 0, 2 < 3 holds and 4 * 16 + 1 = 65 gives "A". A
    // cut-off or malformed escape falls through and its "%" is kept literally.
    if (c == '%' && i + 2 < s.size()) {
      const int hi = HexValue(s[i + 1]);
      const int lo = HexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(plus_is_space && c == '+' ? ' ' : c);
  }
  return out;
}

std::string_view MediaType(std::string_view header) {
  return Trim(header.substr(0, header.find(';')));
}

// Returns nullopt when the parameter is absent, but an empty string for "name=". The first match
// wins, and one pair of surrounding quotes is removed.
std::optional<std::string> HeaderParam(std::string_view header, std::string_view name) {
  size_t pos = header.find(';');
  while (pos != std::string_view::npos) {
    std::string_view rest = header.substr(pos + 1);
    const size_t end = rest.find(';');
    std::string_view param = Trim(rest.substr(0, end));
    const size_t eq = param.find('=');
    if (eq != std::string_view::npos && EqualFold(Trim(param.substr(0, eq)), name)) {
      std::string_view value = Trim(param.substr(eq + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return std::string(value);
    }
    // end counts from pos + 1, so it is shifted back to a header index: in "a; b=1; c=2", pos 1
    // and end 4 give 6, the second semicolon.
    pos = end == std::string_view::npos ? end : pos + 1 + end;
  }
  return std::nullopt;
}

}  // namespace http::text

#include <fmt/format.h>

namespace http::text {

std::string HttpDate(std::time_t t) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  // The _r form fills the local tm rather than a buffer shared between threads.
  gmtime_r(&t, &tm);
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kDays[tm.tm_wday], tm.tm_mday,
                     kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string HeaderSafe(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    // Without CR and LF a value cannot end its header line early: "a\r\nb" becomes "ab".
    if (c != '\r' && c != '\n' && c != '\0') out.push_back(c);
  }
  return out;
}

}  // namespace http::text
