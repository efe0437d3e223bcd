/*
 * Builds a Reply one line at a time: ParseReplyLine checks a line, adds it to the caller's Reply
 * and reports through `last` whether more follow, and Text renders the result for an error.
 */
#include "lib/smtp/reply.hpp"

#include <cctype>

#include "lib/log/log.hpp"
#include "lib/smtp/redact.hpp"

namespace smtp {

std::string Reply::Text() const {
  std::string text = std::to_string(code);
  for (size_t i = 0; i < lines.size(); ++i) {
    text += i == 0 ? " " : "\n";
    text += lines[i];
  }
  return text;
}

errors::Status ParseReplyLine(std::string_view line, Reply& reply, bool& last) {
  auto digit = [&](size_t i) { return std::isdigit(static_cast<unsigned char>(line[i])) != 0; };
  if (line.size() < 3 || !digit(0) || !digit(1) || !digit(2) ||
      (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
    return errors::Fail(
        errors::Errorf("smtp: malformed reply {}", logging::Quote(WithoutAddresses(line))));
  }
  int code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
  // An empty `lines` marks the first line, so a Reply must be emptied before it takes another
  // answer.
  if (!reply.lines.empty() && code != reply.code) {
    return errors::Fail(errors::Errorf("smtp: reply code changed within a reply: {}", code));
  }
  reply.code = code;
  // "250-SIZE" goes on, while "250 SIZE" and a bare "250" end the reply.
  last = line.size() == 3 || line[3] == ' ';
  reply.lines.emplace_back(line.size() > 4 ? line.substr(4) : std::string_view{});
  return {};
}

}  // namespace smtp
