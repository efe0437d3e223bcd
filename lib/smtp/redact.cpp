/*
 * Replaces mail addresses in a text in two passes: first the ones the caller knows, then whatever
 * word or quoted string surrounds a remaining '@'. The first pass also catches a known address
 * that has no '@' or holds a character at which the second would stop.
 */
#include "lib/smtp/redact.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace smtp {
namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Whether `address` stands at `at` in `text`, ASCII case ignored.
bool StandsAt(std::string_view text, size_t at, std::string_view address) {
  // Needs `at` within the text, or the unsigned subtraction would wrap.
  return text.size() - at >= address.size() &&
         std::equal(address.begin(), address.end(), text.begin() + static_cast<ptrdiff_t>(at),
                    [](char a, char b) { return Lower(a) == Lower(b); });
}

std::string WithoutKnown(std::string_view text, std::string_view address) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (StandsAt(text, i, address)) {
      out += kAddressRemoved;
      i += address.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

bool EndsWord(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  return c <= 0x20 || c == 0x7f || c == '<' || c == '>' || c == ',' || c == ';' || c == ':';
}

}  // namespace

std::string WithoutAddresses(std::string_view text, std::initializer_list<std::string_view> known) {
  std::string known_gone(text);
  for (std::string_view address : known) {
    // An empty address would match everywhere without moving on, and the loop would never end.
    if (!address.empty()) known_gone = WithoutKnown(known_gone, address);
  }
  const std::string_view in = known_gone;
  std::string out;
  // End of the input already handled; the searches to the left never go past it.
  size_t done = 0;
  for (size_t at = in.find('@'); at != std::string_view::npos; at = in.find('@', done)) {
    size_t start = at;
    if (start >= done + 2 && in[start - 1] == '"') {
      // "quoted local part"@domain
      const size_t open = in.rfind('"', start - 2);
      // In "a b"@c the opening quote is found and the blank goes too; without one, only the
      // closing quote is taken.
      start = open != std::string_view::npos && open >= done ? open : start - 1;
    } else {
      while (start > done && !EndsWord(in[start - 1])) --start;
    }
    size_t end = at + 1;
    while (end < in.size() && !EndsWord(in[end])) ++end;
    out.append(in.substr(done, start - done)).append(kAddressRemoved);
    done = end;
  }
  out.append(in.substr(done));
  return out;
}

}  // namespace smtp
