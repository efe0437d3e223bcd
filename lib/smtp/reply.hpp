#pragma once
// A server reply: its three-digit code and the text of each of its lines.

#include <string>
#include <string_view>
#include <vector>

#include "lib/errors/errors.hpp"

namespace smtp {

struct Reply {
  int code = 0;
  std::vector<std::string> lines;  // text after "NNN-" / "NNN ", one per line

  // "code text", lines joined by line breaks: the text of a refused command's error.
  std::string Text() const;
};

// Parses one reply line (without CR LF). Sets code and appends the text; `last` tells
// whether this line ends the reply.
errors::Status ParseReplyLine(std::string_view line, Reply& reply, bool& last);

}  // namespace smtp
