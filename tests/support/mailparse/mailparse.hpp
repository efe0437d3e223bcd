#pragma once
// An e-mail as a standard parser reads it: Python's `email` package with its default policy, run
// over the message text, so that the tests check what mail readers see rather than what the
// composer meant to write.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/errors/errors.hpp"

namespace mailparse {

struct Part {
  std::string type;  // "text/plain"
  std::string charset;
  std::string encoding;  // Content-Transfer-Encoding as written
  std::string content;   // decoded
};

struct Parsed {
  std::vector<std::pair<std::string, std::string>> headers;  // in order, values decoded
  bool header_ascii = false;  // the header block holds ASCII only
  bool crlf_only = false;     // every line ends in CR LF
  size_t longest_line = 0;    // octets, without CR LF
  std::string content_type;
  std::vector<std::string> defects;  // what the parser found wrong, in every part
  std::vector<Part> parts;           // the leaves, in order
  std::optional<std::string> plain;  // the text/plain body a reader would show, decoded
  std::optional<std::string> html;

  // The value of the one header of that name ("" when absent); names compare without case.
  std::string Header(std::string_view name) const;
  std::vector<std::string> HeaderNames() const;
};

// `message`: the text that went into DATA, before dot-stuffing.
errors::Result<Parsed> Parse(std::string_view message);

// The message as received in DATA (dot-stuffed, ending in the end-of-data line), unstuffed.
std::string FromData(std::string_view data);

}  // namespace mailparse
