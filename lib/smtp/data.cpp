/*
 * Encodes a message for DATA in one pass, remembering whether the next byte starts a line: "a\n.b"
 * becomes "a\r\n..b\r\n.\r\n".
 */
#include "lib/smtp/data.hpp"

namespace smtp {

std::string EncodeData(std::string_view msg) {
  std::string out;
  out.reserve(msg.size() + msg.size() / 32 + 8);
  bool line_start = true;
  for (size_t i = 0; i < msg.size(); ++i) {
    char c = msg[i];
    if (line_start && c == '.') out.push_back('.');
    line_start = false;
    if (c == '\n') {
      if (i == 0 || msg[i - 1] != '\r') out.push_back('\r');
      line_start = true;
    }
    out.push_back(c);
  }
  // Empty input leaves line_start true and yields only the closing ".\r\n".
  if (!line_start) out.append("\r\n");
  out.append(".\r\n");
  return out;
}

}  // namespace smtp
