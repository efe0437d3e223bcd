/*
 * Turns message text into a Parsed by writing it to a temporary file, running parse.py over that
 * file in a child process and copying the script's JSON output field by field. Parse drives this,
 * while Scratch owns the file for as long as the child may read it. FromData stands apart: it
 * undoes the dot-stuffing of SMTP, so text captured from DATA goes through it before Parse.
 */
#include "tests/support/mailparse/mailparse.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <cctype>
#include <chrono>

#include "tests/support/process/process.hpp"

namespace mailparse {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    // The casts matter because tolower is undefined for negative values, which a plain char above
    // 127 can be.
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

std::string Str(const boost::json::value& v) {
  return v.is_string() ? std::string(v.as_string()) : std::string();
}

// Keeps JSON null (nullopt) apart from an empty string, which stays a present but empty value.
std::optional<std::string> OptStr(const boost::json::value& v) {
  if (v.is_null()) return std::nullopt;
  return Str(v);
}

// The message in a file of its own, removed when done.
class Scratch {
 public:
  explicit Scratch(std::string_view text) {
    // mkstemp overwrites the X's inside path_ itself, so path() names the real file only after
    // this call.
    fd_ = ::mkstemp(path_.data());
    if (fd_ < 0) return;
    // A short write counts as failure too; the destructor goes by fd_, not ok_, and so still
    // removes the file.
    ok_ = ::write(fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  ~Scratch() {
    if (fd_ >= 0) {
      ::close(fd_);
      ::unlink(path_.c_str());
    }
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_ = "/tmp/norvo-mail-XXXXXX";
  int fd_ = -1;
  bool ok_ = false;
};

}  // namespace

std::string Parsed::Header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (SameName(n, name)) return v;
  }
  return "";
}

std::vector<std::string> Parsed::HeaderNames() const {
  std::vector<std::string> names;
  for (const auto& h : headers) names.push_back(h.first);
  return names;
}

std::string FromData(std::string_view data) {
  // Takes off only the final ".\r\n", leaving the CR LF that ends the last text line:
  // "a\r\n..b\r\n.\r\n" comes out as "a\r\n.b\r\n".
  if (data.ends_with("\r\n.\r\n")) data.remove_suffix(3);
  std::string out;
  bool line_start = true;
  for (size_t i = 0; i < data.size(); ++i) {
    if (line_start && data[i] == '.') {
      line_start = false;
      continue;  // the stuffed dot; the next one is the text's
    }
    line_start = data[i] == '\n';
    out.push_back(data[i]);
  }
  return out;
}

errors::Result<Parsed> Parse(std::string_view message) {
  Scratch file(message);
  if (!file.ok()) return errors::Fail(errors::New("cannot write the message to a file"));
  auto py = proctest::Process::Start(
      {.program = "python3",
       .args = {std::string(NORVO_SOURCE_DIR) + "/tests/support/mailparse/parse.py", file.path()}});
  if (!py) return errors::Fail(py.error());
  auto status = py->Wait(std::chrono::seconds(60));
  // No status means the 60 seconds ran out; returning then destroys py, which kills the child,
  // before file is removed.
  if (!status || status->code != 0) {
    return errors::Fail(errors::New("the parser failed: " + py->Stderr()));
  }
  boost::system::error_code ec;
  const boost::json::value v = boost::json::parse(py->Stdout(), ec);
  if (ec || !v.is_object()) return errors::Fail(errors::New("the parser's output is no JSON"));
  const auto& o = v.as_object();
  Parsed p;
  // A missing key makes at() throw instead of returning an error, so the names here and in
  // parse.py must change together.
  for (const auto& h : o.at("headers").as_array()) {
    p.headers.emplace_back(Str(h.as_array().at(0)), Str(h.as_array().at(1)));
  }
  p.header_ascii = o.at("header_ascii").as_bool();
  p.crlf_only = o.at("crlf_only").as_bool();
  p.longest_line = static_cast<size_t>(o.at("longest_line").to_number<int64_t>());
  p.content_type = Str(o.at("content_type"));
  for (const auto& d : o.at("defects").as_array()) p.defects.push_back(Str(d));
  for (const auto& part : o.at("parts").as_array()) {
    const auto& q = part.as_object();
    p.parts.push_back(
        {Str(q.at("type")), Str(q.at("charset")), Str(q.at("encoding")), Str(q.at("content"))});
  }
  p.plain = OptStr(o.at("plain"));
  p.html = OptStr(o.at("html"));
  return p;
}

}  // namespace mailparse
