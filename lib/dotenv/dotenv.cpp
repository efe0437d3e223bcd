/*
 * Reads environment variables from a text file and puts them into the process environment. Load
 * chains the steps: Read fetches the whole file, Parse turns it into entries, and Apply sets them.
 * An error in any line stops the chain before Apply, so a bad file changes nothing. Parser keeps
 * one position and one line counter, which its methods advance together.
 */
#include "lib/dotenv/dotenv.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

namespace dotenv {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// The operating system's text for an errno, lower-cased at the start as in "no such file".
std::string ErrnoText(int err) {
  std::string text = std::strerror(err);
  // In ASCII a lower-case letter lies 32 above its capital: 'N' (78) becomes 'n' (110).
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return text;
}

// Walks the text once; `line_` counts line breaks consumed so far (1-based).
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // Each pass starts at the beginning of a line and consumes a blank line, a comment or one entry,
  // including its line break.
  errors::Result<std::vector<Entry>> Run() {
    std::vector<Entry> entries;
    while (pos_ < text_.size()) {
      SkipBlanks();
      if (AtLineEnd()) {
        SkipLineEnd();
        continue;
      }
      if (Peek() == '#') {
        SkipToLineEnd();
        continue;
      }
      // Taken before parsing, because a quoted value may span lines: an error is reported at the
      // line where the entry starts.
      const size_t entry_line = line_;
      auto entry = ParseEntry();
      if (!entry) {
        return errors::Fail(errors::Errorf("line {}: {}", entry_line, entry.error().What()));
      }
      entries.push_back(std::move(*entry));
    }
    return entries;
  }

 private:
  char Peek() const { return text_[pos_]; }
  // The end of the text counts as a line end. A '\r' counts only before '\n' or at the very end;
  // elsewhere it is ordinary text.
  bool AtLineEnd() const {
    return pos_ >= text_.size() || Peek() == '\n' ||
           (Peek() == '\r' && (pos_ + 1 == text_.size() || text_[pos_ + 1] == '\n'));
  }
  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(Peek())) ++pos_;
  }
  void SkipLineEnd() {
    if (pos_ < text_.size() && Peek() == '\r') ++pos_;
    if (pos_ < text_.size() && Peek() == '\n') {
      ++pos_;
      ++line_;
    }
  }
  void SkipToLineEnd() {
    while (!AtLineEnd()) ++pos_;
    SkipLineEnd();
  }
  std::string_view RestOfLine() const {
    size_t end = pos_;
    while (end < text_.size() && text_[end] != '\n') ++end;
    std::string_view rest = text_.substr(pos_, end - pos_);
    if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
    return rest;
  }

  errors::Result<Entry> ParseEntry() {
    // The blank after "export" is required, so "export A=1" sets A while "exported=1" and
    // "export=1" name variables of their own.
    if (text_.substr(pos_).starts_with("export") && pos_ + 6 < text_.size() &&
        IsBlank(text_[pos_ + 6])) {
      pos_ += 6;
      SkipBlanks();
    }
    const size_t name_start = pos_;
    while (pos_ < text_.size() && IsNameChar(Peek())) ++pos_;
    const std::string_view name = text_.substr(name_start, pos_ - name_start);
    SkipBlanks();
    const bool has_equals = !AtLineEnd() && Peek() == '=';
    // "A B=1" and "1A=2" are invalid names, while a lone "A" passes this test and fails the next
    // one for its missing "=".
    if (name.empty() || !IsNameStart(name.front()) || (!has_equals && !AtLineEnd())) {
      // The line itself is not quoted back: it may hold a secret.
      return errors::Fail(errors::New("invalid variable name"));
    }
    if (!has_equals) return errors::Fail(errors::New("missing \"=\""));
    ++pos_;
    // Records whether blanks followed the "=", which decides what a leading '#' means: "A= #x" is
    // an empty value with a comment.
    const size_t value_start = pos_;
    SkipBlanks();
    auto value = ParseValue(pos_ > value_start);
    if (!value) return errors::Fail(value.error());
    // setenv takes a C string, so everything after a NUL byte would be lost without notice.
    if (value->find('\0') != std::string::npos) {
      return errors::Fail(errors::New("value contains a NUL byte"));
    }
    return Entry{std::string(name), std::move(*value)};
  }

  errors::Result<std::string> ParseValue(bool after_blank) {
    if (AtLineEnd()) {
      SkipLineEnd();
      return std::string();
    }
    if (Peek() == '"' || Peek() == '\'') return ParseQuoted(Peek());
    return ParseUnquoted(after_blank);
  }

  // A '#' starts a comment only after a blank, so "A=#fff" keeps its value.
  std::string ParseUnquoted(bool after_blank) {
    std::string_view raw = RestOfLine();
    // For "A=b #c" the '#' at index 2 follows a blank, so the rest is cut and "b " is trimmed to
    // "b"; "A=b#c" keeps "b#c".
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '#' && (i == 0 ? after_blank : IsBlank(raw[i - 1]))) {
        raw = raw.substr(0, i);
        break;
      }
    }
    while (!raw.empty() && IsBlank(raw.back())) raw.remove_suffix(1);
    std::string value(raw);
    SkipToLineEnd();
    return value;
  }

  // Takes everything up to the matching quote, line breaks included. Escapes work only inside
  // double quotes; in single quotes a backslash is an ordinary character, so '\n' stays two
  // characters.
  errors::Result<std::string> ParseQuoted(char quote) {
    ++pos_;
    std::string value;
    while (true) {
      if (pos_ >= text_.size()) return errors::Fail(errors::New("unterminated quoted value"));
      const char c = text_[pos_++];
      if (c == quote) break;
      // Line breaks inside the value bypass SkipLineEnd, so they are counted here to keep later
      // line numbers right.
      if (c == '\n') ++line_;
      if (c == '\\' && quote == '"' && pos_ < text_.size()) {
        const char e = text_[pos_];
        const char* mapped = nullptr;
        switch (e) {
          case 'n': mapped = "\n"; break;
          case 't': mapped = "\t"; break;
          case 'r': mapped = "\r"; break;
          case '"': mapped = "\""; break;
          case '\\': mapped = "\\"; break;
          case '$': mapped = "$"; break;
          default: break;
        }
        if (mapped != nullptr) {
          value += mapped;
          ++pos_;
          continue;
        }
      }
      value += c;
    }
    SkipBlanks();
    // After the closing quote a comment needs no blank before it: A="x"#c is accepted, A="x"y is
    // not.
    if (!AtLineEnd() && Peek() != '#') {
      return errors::Fail(errors::New("unexpected text after quoted value"));
    }
    SkipToLineEnd();
    return value;
  }

  std::string_view text_;
  size_t pos_ = 0;
  size_t line_ = 1;
};

}  // namespace

errors::Result<std::vector<Entry>> Parse(std::string_view text) { return Parser(text).Run(); }

errors::Result<std::vector<Entry>> Read(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errors::Fail(errors::Errorf("open {}: {}", path, ErrnoText(errno)));
  std::string text;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may overwrite errno, so it is saved first.
      const int err = errno;
      ::close(fd);
      return errors::Fail(errors::Errorf("read {}: {}", path, ErrnoText(err)));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  auto entries = Parse(text);
  if (!entries) return errors::Fail(errors::Wrap(path, entries.error()));
  return entries;
}

// Variables that already exist keep their values, even empty ones. Existing names are collected
// before the first setenv; checking during the second loop would mistake a value set here for an
// existing one. With "A=1" then "A=2" and no A beforehand, the last one wins and A is 2. The set
// holds views into entries, which must stay unchanged meanwhile. Since setenv can race with getenv
// in other threads, call this before they start.
void Apply(const std::vector<Entry>& entries) {
  std::set<std::string_view> preset;
  for (const Entry& entry : entries) {
    if (std::getenv(entry.name.c_str()) != nullptr) preset.insert(entry.name);
  }
  for (const Entry& entry : entries) {
    if (!preset.contains(entry.name)) ::setenv(entry.name.c_str(), entry.value.c_str(), 1);
  }
}

errors::Status Load(const std::string& path) {
  auto entries = Read(path);
  if (!entries) return errors::Fail(entries.error());
  Apply(*entries);
  return {};
}

}  // namespace dotenv
