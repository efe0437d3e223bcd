#pragma once
// Character classes of XML 1.0 (fifth edition) over UTF-8 bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xhtml::chars {

enum : uint8_t {
  kChar = 1,       // an ASCII character allowed in XML
  kTextPlain = 2,  // copied as is in text: not < & ] CR
  kAttrPlain = 4,  // copied as is in attribute values: not < & ] CR " '
  kNameStart = 8,  // may start a name
  kNameChar = 16,  // may continue a name
  kSpace = 32,     // white space
};

constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 0x80; ++c) {
    const bool ch = c >= 0x20 || c == '\t' || c == '\n' || c == '\r';
    if (!ch) continue;
    uint8_t v = kChar;
    const bool special = c == '<' || c == '&' || c == ']' || c == '\r';
    if (!special) v |= kTextPlain;
    if (!special && c != '"' && c != '\'') v |= kAttrPlain;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter || c == '_' || c == ':') v |= kNameStart | kNameChar;
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') v |= kNameChar;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') v |= kSpace;
    t[c] = v;
  }
  return t;
}

inline constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

inline bool Is(char c, uint8_t cls) { return kClasses[static_cast<unsigned char>(c)] & cls; }

// Length of the well-formed UTF-8 sequence at `pos` (its code point in `cp`), 0 when there is
// none: truncated, overlong, a surrogate or beyond U+10FFFF.
inline size_t Decode(std::string_view in, size_t pos, char32_t& cp) {
  const size_t left = in.size() - pos;
  const auto b = [&](size_t i) { return static_cast<unsigned char>(in[pos + i]); };
  const auto cont = [&](size_t i) { return (b(i) & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  if (c < 0xC2) return 0;  // a continuation byte, or an overlong two-byte form
  if (c < 0xE0) {
    if (left < 2 || !cont(1)) return 0;
    cp = (char32_t(c & 0x1F) << 6) | (b(1) & 0x3F);
    return 2;
  }
  if (c < 0xF0) {
    if (left < 3 || !cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogate
    cp = (char32_t(c & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return 3;
  }
  if (c < 0xF5) {
    if (left < 4 || !cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;   // overlong
    if (c == 0xF4 && b(1) >= 0x90) return 0;  // beyond U+10FFFF
    cp = (char32_t(c & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) | (char32_t(b(2) & 0x3F) << 6) |
         (b(3) & 0x3F);
    return 4;
  }
  return 0;
}

inline bool IsXmlChar(char32_t cp) {
  if (cp < 0x20) return cp == '\t' || cp == '\n' || cp == '\r';
  if (cp <= 0xD7FF) return true;
  if (cp < 0xE000) return false;
  if (cp <= 0xFFFD) return true;
  return cp >= 0x10000 && cp <= 0x10FFFF;
}

bool IsNameStart(char32_t cp);
bool IsNameChar(char32_t cp);

// Length of the XML character at `pos`, 0 when the bytes there are not one.
inline size_t CharAt(std::string_view in, size_t pos, char32_t& cp) {
  const size_t len = Decode(in, pos, cp);
  return len != 0 && IsXmlChar(cp) ? len : 0;
}

void AppendUtf8(std::string& out, char32_t cp);

}  // namespace xhtml::chars
