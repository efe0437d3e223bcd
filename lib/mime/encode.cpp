#include <algorithm>
#include <vector>

#include "lib/mime/mime.hpp"

namespace mime {
namespace {

constexpr std::string_view kHex = "0123456789ABCDEF";

void AppendEscaped(std::string& out, unsigned char c) {
  out.push_back('=');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 15]);
}

bool PrintableAscii(std::string_view text) {
  return std::ranges::all_of(text, [](char ch) { return ch >= 0x20 && ch < 0x7f; });
}

// RFC 5322 atext: what a display name may hold without quotes, besides blanks between words.
bool Atext(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

// Text cut into pieces of at most `limit` bytes, each ending on a UTF-8 character's end.
std::vector<std::string_view> Pieces(std::string_view text, size_t limit) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    size_t n = std::min(limit, text.size());
    // Back off from continuation bytes (10xxxxxx) so that a character stays whole.
    while (n < text.size() && n > 1 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    out.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return out;
}

// Encoded words of RFC 2047's Q form, which may stand in a phrase as well as in unstructured
// text, folded onto lines of their own.
std::string EncodedWords(std::string_view text) {
  std::string out;
  // 20 bytes escape to at most 60 characters: a word of 72 with its frame.
  for (std::string_view piece : Pieces(text, 20)) {
    if (!out.empty()) out.append("\r\n ");
    out.append("=?UTF-8?Q?");
    for (char ch : piece) {
      const auto c = static_cast<unsigned char>(ch);
      if (c == ' ') {
        out.push_back('_');
      } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '!' || c == '*' || c == '+' || c == '-' || c == '/') {
        out.push_back(ch);
      } else {
        AppendEscaped(out, c);
      }
    }
    out.append("?=");
  }
  return out;
}

}  // namespace

std::string EncodeText(std::string_view text) {
  if (PrintableAscii(text)) return std::string(text);
  return EncodedWords(text);
}

std::string EncodeDisplayName(std::string_view name) {
  if (!PrintableAscii(name)) return EncodedWords(name);
  const bool words = !name.starts_with(' ') && !name.ends_with(' ') &&
                     name.find("  ") == std::string_view::npos &&
                     std::ranges::all_of(name, [](char c) { return c == ' ' || Atext(c); });
  if (words) return std::string(name);
  std::string out = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string QuotedPrintable(std::string_view body) {
  constexpr size_t kLine = 76;
  std::string out;
  out.reserve(body.size() + body.size() / 8);
  size_t column = 0;
  const auto put = [&](std::string_view piece) {
    // A soft break keeps the line, with its "=", within the limit.
    if (column + piece.size() > kLine - 1) {
      out.append("=\r\n");
      column = 0;
    }
    out.append(piece);
    column += piece.size();
  };
  for (size_t i = 0; i < body.size(); ++i) {
    const auto c = static_cast<unsigned char>(body[i]);
    if (c == '\n' || (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n')) {
      if (c == '\r') ++i;
      out.append("\r\n");
      column = 0;
      continue;
    }
    const bool line_end = i + 1 == body.size() || body[i + 1] == '\n' || body[i + 1] == '\r';
    std::string piece;
    if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !line_end)) {
      piece.push_back(static_cast<char>(c));
    } else {
      AppendEscaped(piece, c);
    }
    put(piece);
  }
  return out;
}

}  // namespace mime
