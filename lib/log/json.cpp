// JSON log lines.

#include <fmt/format.h>
#include <time.h>

#include <ctime>

#include "lib/log/escape.hpp"
#include "lib/log/log.hpp"
#include "lib/tz/tz.hpp"

namespace logging {
namespace {

// Length of the valid UTF-8 sequence at the start of s, 0 when it is not one.
size_t Utf8Length(std::string_view s) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  // The lead byte's high bits give the length: 0xe2 >> 4 is 0xe, so e2 82 ac counts as 3 bytes. A
  // stray continuation byte such as 0x82 fits no pattern and yields 0.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
  // Must precede the loop, which would otherwise read past the end of a sequence cut short.
  if (n == 0 || n > s.size()) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xc0) != 0x80) return 0;
  }
  // Overlong forms, surrogates and values past U+10FFFF.
  if (n == 2 && c < 0xc2) return 0;
  // e0 80 80 would spell a value that fits in fewer bytes, and ed a0 80 would be the surrogate
  // U+D800.
  if (n == 3 && ((c == 0xe0 && b(1) < 0xa0) || (c == 0xed && b(1) >= 0xa0))) return 0;
  if (n == 4 && ((c == 0xf0 && b(1) < 0x90) || c > 0xf4 || (c == 0xf4 && b(1) >= 0x90))) return 0;
  return n;
}

// RFC 3339 local time with milliseconds and the zone offset: "2025-03-01T14:05:09.123+01:00".
std::string JsonTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const std::tm local = tz::Local(ts.tv_sec);
  char buf[40];
  size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  // Minutes east of UTC. The sign is split off because / and % both keep it: -12600 s gives -210,
  // then 210 / 60 and 210 % 60 print as "-03:30".
  const long offset = local.tm_gmtoff / 60;
  const long abs = offset < 0 ? -offset : offset;
  return fmt::format("{}.{:03}{}{:02}:{:02}", std::string_view(buf, n), ts.tv_nsec / 1000000,
                     offset < 0 ? '-' : '+', abs / 60, abs % 60);
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  while (!text.empty()) {
    const unsigned char ch = static_cast<unsigned char>(text.front());
    if (ch >= 0x80) {
      const size_t n = Utf8Length(text);
      if (n == 0) {
        out += "\\ufffd";
        text.remove_prefix(1);
      } else {
        out.append(text.substr(0, n));
        text.remove_prefix(n);
      }
      continue;
    }
    detail::AppendEscaped(out, ch, true);
    text.remove_prefix(1);
  }
  out += '"';
  return out;
}

std::string JsonLine(std::string_view level, std::string_view message,
                     std::span<const Field> fields) {
  std::string line = "{\"time\":\"" + JsonTime() + "\",\"level\":" + JsonString(level) +
                     ",\"msg\":" + JsonString(message);
  if (const Context* ctx = CurrentContext(); ctx != nullptr && !ctx->request_id.empty()) {
    line += ",\"request_id\":" + JsonString(ctx->request_id);
  }
  for (const Field& f : fields) {
    line += ',';
    line += JsonString(f.key);
    line += ':';
    // A number goes in unquoted and unchecked, so the caller must supply text that is valid as a
    // JSON number, or the whole line stops parsing.
    line += f.number ? f.value : JsonString(f.value);
  }
  line += "}\n";
  return line;
}

}  // namespace logging
