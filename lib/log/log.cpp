/*
 * Builds log entries and writes them to a descriptor as text or JSON, checking the process-wide
 * format on each call. Text entries from Print, Fatal and Error pass through PrintAt, which puts
 * the time in front and the thread's request id before the final line break. In JSON form JsonLine
 * supplies the time, level and id instead. Line takes the caller's descriptor and adds no time to
 * text.
 */
#include "lib/log/log.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "lib/log/escape.hpp"
#include "lib/tz/tz.hpp"

namespace logging {
namespace {

bool NeedsQuoting(std::string_view value) {
  if (value.empty()) return true;
  // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and count as control
  // characters.
  for (unsigned char ch : value) {
    if (ch <= ' ' || ch == '"' || ch == '=' || ch == 0x7f) return true;
  }
  return false;
}

}  // namespace

void WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    // Any other failure drops the rest of the entry, and the caller is not told.
    if (n <= 0) return;
    data.remove_prefix(static_cast<size_t>(n));
  }
}

std::string Timestamp() {
  std::time_t now = std::time(nullptr);
  const std::tm local = tz::Local(now);
  char buf[32];
  size_t n = std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &local);
  return std::string(buf, n);
}

std::string WithRequestId(std::string line) {
  size_t end = line.size();
  while (end > 0 && line[end - 1] == '\n') --end;
  // All trailing breaks are kept and moved behind the id: "a\n\n" becomes "a request_id=7\n\n".
  const std::string breaks = end == line.size() ? "\n" : line.substr(end);
  line.resize(end);
  if (const Context* ctx = CurrentContext(); ctx != nullptr && !ctx->request_id.empty()) {
    line += " request_id=";
    line += ctx->request_id;
  }
  return line + breaks;
}

namespace {

void PrintAt(std::string_view level, std::string_view text) {
  if (CurrentFormat() == Format::kJson) {
    // JsonLine ends the line itself; a break left here would show up escaped inside "msg".
    std::string_view message = text;
    while (!message.empty() && message.back() == '\n') message.remove_suffix(1);
    WriteAll(STDERR_FILENO, JsonLine(level, message));
    return;
  }
  std::string line = Timestamp();
  line += ' ';
  line += text;
  // One write per entry keeps lines from different threads whole.
  WriteAll(STDERR_FILENO, WithRequestId(std::move(line)));
}

}  // namespace

void Print(std::string_view text) { PrintAt("info", text); }

void Line(int fd, std::string_view text) {
  if (CurrentFormat() == Format::kJson) {
    WriteAll(fd, JsonLine("error", text));
  } else {
    WriteAll(fd, WithRequestId(std::string(text)));
  }
}

namespace detail {
void AppendEscaped(std::string& out, unsigned char ch, bool json) {
  switch (ch) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
      if (ch < 0x20 || ch == 0x7f) {
        out += json ? fmt::format("\\u{:04x}", ch) : fmt::format("\\x{:02x}", ch);
      } else {
        out += static_cast<char>(ch);
      }
  }
}
}  // namespace detail

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (unsigned char ch : text) detail::AppendEscaped(out, ch, false);
  out += '"';
  return out;
}

void Error(std::string_view message, std::initializer_list<Attr> attrs) {
  if (CurrentFormat() == Format::kJson) {
    std::vector<Field> fields;
    fields.reserve(attrs.size());
    // The key stays a view into the caller's attribute, while the value is copied.
    for (const auto& [name, value] : attrs) fields.push_back({name, std::string(value)});
    WriteAll(STDERR_FILENO, JsonLine("error", message, fields));
    return;
  }
  std::string line = "ERROR ";
  line += message;
  for (const auto& [name, value] : attrs) {
    line += ' ';
    line += name;
    line += '=';
    line += NeedsQuoting(value) ? Quote(value) : std::string(value);
  }
  Print(line);
}

void Fatal(std::string_view text) {
  PrintAt("fatal", text);
  // Runs exit handlers and static destructors, but not the destructors of locals in the calling
  // functions.
  std::exit(1);
}

}  // namespace logging
