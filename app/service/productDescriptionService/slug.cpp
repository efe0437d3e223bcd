/*
 * Turns a name into a slug in one pass over its UTF-8 bytes. Next decodes a code point, AsciiOf
 * maps it to ASCII letters through kLatin and Longer, and SlugOf joins the pieces with hyphens and
 * keeps the length limit. Malformed input is no error, it only separates words.
 */
#include "app/service/productDescriptionService/slug.hpp"

#include <cstdint>
#include <optional>

namespace productDescriptionService {
namespace {

// ASCII for U+00C0..U+017F (Latin-1 Supplement letters and Latin Extended-A), one letter per
// code point; '-' separates words (the multiplication and division signs), '*' is in kLonger.
constexpr std::string_view kLatin =
    "aaaaaa*ceeeeiiii" "dnooooo-ouuuuy**" "aaaaaa*ceeeeiiii" "dnooooo-ouuuuy*y"  // U+00C0
    "aaaaaaccccccccdd" "ddeeeeeeeeeegggg" "gggghhhhiiiiiiii" "ii**jjkkklllllll"  // U+0100
    "lllnnnnnnnnnoooo" "oo**rrrrrrssssss" "ssttttttuuuuuuuu" "uuuuwwyyyzzzzzzs";  // U+0140

// Reached only for code points marked '*' in kLatin. A new '*' there needs a case here, or it
// comes out as "oe".
std::string_view Longer(char32_t cp) {
  switch (cp) {
    case 0xC6: case 0xE6: return "ae";
    case 0xDE: case 0xFE: return "th";
    case 0xDF: return "ss";
    case 0x132: case 0x133: return "ij";
    default: return "oe";  // U+0152, U+0153
  }
}

struct Decoded {
  char32_t cp;
  size_t length;
};

// One code point of UTF-8; a malformed byte reads as itself, one byte long (it separates words).
Decoded Next(std::string_view s, size_t at) {
  const auto b0 = static_cast<unsigned char>(s[at]);
  // The lead byte gives the length: 0xC5 >> 5 is 0x6, so two bytes. A stray continuation byte
  // matches no pattern and gives 0.
  size_t n = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || at + n > s.size()) return {0xFFFD, 1};
  // Keeps the payload bits of the lead byte. For the bytes C5 82, 0xC5 & 0x1F is 5, and the loop
  // makes (5 << 6) | 2 = 0x142, the letter ł.
  char32_t cp = n == 1 ? b0 : b0 & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[at + i]);
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, n};
}

std::optional<std::string_view> AsciiOf(char32_t cp) {
  // This range check keeps the index below within the 192 entries of kLatin. It also turns 0xFFFD
  // into a separator.
  if (cp < 0xC0 || cp > 0x17F) return std::nullopt;
  const size_t at = cp - 0xC0;
  if (kLatin[at] == '-') return std::nullopt;
  if (kLatin[at] == '*') return Longer(cp);
  return kLatin.substr(at, 1);
}

}  // namespace

std::string SlugOf(std::string_view name) {
  std::string out;
  // A separator is only remembered, and its hyphen is written when the next letter comes. So runs
  // give one hyphen and the ends give none: " Żółty  ser!" becomes "zolty-ser".
  bool gap = false;
  auto put = [&](std::string_view letters) {
    if (gap && !out.empty()) out += '-';
    gap = false;
    out += letters;
  };
  for (size_t at = 0; at < name.size();) {
    const Decoded d = Next(name, at);
    at += d.length;
    if (d.cp < 0x80) {
      const char c = static_cast<char>(d.cp);
      if (c >= 'A' && c <= 'Z') {
        const char lower = static_cast<char>(c - 'A' + 'a');
        put(std::string_view(&lower, 1));
      } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        put(std::string_view(&c, 1));
      } else {
        gap = true;
      }
    } else if (auto ascii = AsciiOf(d.cp)) {
      put(*ascii);
    } else {
      gap = true;
    }
    if (out.size() >= kSlugMax) break;
  }
  // The last put may overshoot by a hyphen and two letters. The cut can also leave a hyphen at the
  // end: 127 letters, a hyphen and a letter are cut to 128 bytes, and the loop then drops the
  // hyphen.
  if (out.size() > kSlugMax) out.resize(kSlugMax);
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

}  // namespace productDescriptionService
