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
size_t Decode(std::string_view in, size_t pos, char32_t& cp);

bool IsXmlChar(char32_t cp);
bool IsNameStart(char32_t cp);
bool IsNameChar(char32_t cp);

// Length of the XML character at `pos`, 0 when the bytes there are not one.
inline size_t CharAt(std::string_view in, size_t pos, char32_t& cp) {
  const size_t len = Decode(in, pos, cp);
  return len != 0 && IsXmlChar(cp) ? len : 0;
}

void AppendUtf8(std::string& out, char32_t cp);

}  // namespace xhtml::chars
