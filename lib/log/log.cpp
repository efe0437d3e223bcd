#include "lib/log/log.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace logging {
namespace {

bool NeedsQuoting(std::string_view value) {
  if (value.empty()) return true;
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
    if (n <= 0) return;
    data.remove_prefix(static_cast<size_t>(n));
  }
}

std::string Timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  size_t n = std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &local);
  return std::string(buf, n);
}

void Print(std::string_view text) {
  std::string line = Timestamp();
  line += ' ';
  line += text;
  if (line.back() != '\n') line += '\n';
  // One write per entry keeps lines from different threads whole.
  WriteAll(STDERR_FILENO, line);
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (unsigned char ch : text) {
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (ch < 0x20 || ch == 0x7f) {
          out += fmt::format("\\x{:02x}", ch);
        } else {
          out += static_cast<char>(ch);
        }
    }
  }
  out += '"';
  return out;
}

void Error(std::string_view message, std::initializer_list<Attr> attrs) {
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
  Print(text);
  std::exit(1);
}

}  // namespace logging
