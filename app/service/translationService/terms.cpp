/*
 * Swaps listed terms in marked-up text for empty placeholder elements, and later swaps those
 * elements for the fixed texts. ProtectTerms walks the text once, copying tags whole and trying
 * the terms at each position between them; for each swap it records the escaped replacement.
 * RestoreTerms uses up that list in order and refuses a reply whose elements do not match it in
 * number or form. The helpers escape terms for comparison with mark-up and decide where a word
 * ends.
 */
#include "app/service/translationService/terms.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace translationService {

namespace {

constexpr std::string_view kElementName = "kept-term";

// Terms are listed unescaped while the cleaned text is mark-up: a term "A&B" has to be looked for
// as "A&amp;B", and its replacement has to go back in the same form.
std::string Escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Letters and digits of any script count as word characters; the punctuation blocks and
// Latin-1's signs and no-break space do not.
bool WordCodePoint(uint32_t cp) {
  if (cp < 0x80) {
    return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') ||
           cp == '_';
  }
  if (cp <= 0xBF || cp == 0xD7 || cp == 0xF7) return false;
  if (cp >= 0x2000 && cp <= 0x206F) return false;
  if (cp >= 0x3000 && cp <= 0x303F) return false;
  return true;
}

// The lead byte gives the number of following bytes, and the mask keeps its payload bits. For "é"
// (C3 A9): one extra byte, C3 & 1F = 3, then 3 << 6 | 29 = E9 in hexadecimal. A sequence cut off
// by the end of the text stops early. `i` must be inside the text.
uint32_t DecodeAt(std::string_view s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return b;
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
  uint32_t cp = b & (0x3F >> extra);
  for (int k = 1; k <= extra && i + k < s.size(); ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  }
  return cp;
}

// `end` must be above 0. Steps back over continuation bytes (10xxxxxx) to the lead byte of the
// character that ends there.
uint32_t DecodeBefore(std::string_view s, size_t end) {
  size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return DecodeAt(s, i);
}

// An entity's ';' or '&' is punctuation, so "&amp;Acme" still starts a word at "Acme".
bool WordBoundary(std::string_view text, size_t begin, size_t end) {
  if (begin > 0 && WordCodePoint(DecodeBefore(text, begin))) return false;
  if (end < text.size() && WordCodePoint(DecodeAt(text, end))) return false;
  return true;
}

struct Candidate {
  std::string escaped;
  // Points into the caller's terms, so a candidate must not outlive the ProtectTerms call.
  const Term* term;
};

}  // namespace

ProtectedText ProtectTerms(std::string_view cleaned, std::span<const Term> terms) {
  ProtectedText out;
  if (terms.empty() || cleaned.find(kElementName) != std::string_view::npos) {
    out.sent = cleaned;
    return out;
  }
  std::vector<Candidate> candidates;
  for (const Term& t : terms) {
    // An empty term would match without moving `i` forward, and the loop below would not end.
    if (!t.term.empty()) candidates.push_back({Escape(t.term), &t});
  }
  // Longest first, so "Acme Pro" is tried before "Acme". Stable, so of two equal terms the one
  // listed first wins.
  std::ranges::stable_sort(candidates, [](const Candidate& a, const Candidate& b) {
    return a.escaped.size() > b.escaped.size();
  });
  out.sent.reserve(cleaned.size());
  size_t i = 0;
  while (i < cleaned.size()) {
    if (cleaned[i] == '<') {  // a tag, copied whole: its attributes are never matched
      const size_t close = cleaned.find('>', i);
      // A '<' that is never closed takes the rest of the text with it, unmatched.
      const size_t end = close == std::string_view::npos ? cleaned.size() : close + 1;
      out.sent.append(cleaned.substr(i, end - i));
      i = end;
      continue;
    }
    const size_t next_tag = std::min(cleaned.find('<', i), cleaned.size());
    // Starts at 0, not at `i`, so that WordBoundary can see the character before the match; it
    // stops at the next tag, so a match cannot run into one. A tag on either side counts as a
    // boundary.
    const std::string_view text = cleaned.substr(0, next_tag);
    bool matched = false;
    for (const Candidate& c : candidates) {
      if (text.substr(i, c.escaped.size()) != c.escaped) continue;
      if (!WordBoundary(text, i, i + c.escaped.size())) continue;
      // With "Acme" kept as it is, "<b>Acme</b> Pro" becomes "<b><kept-term></kept-term></b> Pro"
      // and `restore` gets "Acme".
      out.sent.append(kKeptTermElement);
      out.restore.push_back(Escape(c.term->translation));
      i += c.escaped.size();
      matched = true;
      break;
    }
    if (!matched) out.sent.push_back(cleaned[i++]);
  }
  return out;
}

std::optional<std::string> RestoreTerms(std::string_view part,
                                        std::span<const std::string> restore) {
  // The forms an empty element comes back in; any other mention of the name is a broken reply.
  static constexpr std::array<std::string_view, 3> kForms{"<kept-term/>", "<kept-term />",
                                                          "<kept-term></kept-term>"};
  if (restore.empty()) return std::string(part);  // nothing was put in; the rebuild checks the rest
  std::string out;
  out.reserve(part.size());
  size_t used = 0;
  size_t i = 0;
  while (i < part.size()) {
    const size_t at = part.find(kElementName, i);
    if (at == std::string_view::npos) break;
    // The name must follow a '<'. Where none precedes it, `open` is npos, no form matches and the
    // part is refused.
    const size_t open = at == 0 ? std::string_view::npos : part.rfind('<', at);
    std::string_view form;
    for (std::string_view f : kForms) {
      // `open >= i` keeps the search from going back to a '<' that was already copied or replaced.
      if (open != std::string_view::npos && open >= i && part.substr(open, f.size()) == f) {
        form = f;
        break;
      }
    }
    // Refused as well when the reply holds more elements than were sent; fewer are caught after
    // the loop.
    if (form.empty() || used == restore.size()) return std::nullopt;
    out.append(part.substr(i, open - i));
    out.append(restore[used++]);
    // Skips the whole form, so the name in a closing tag is not found as another element. For
    // "<kept-term/> neu" and "Acme" the result is "Acme neu".
    i = open + form.size();
  }
  if (used != restore.size()) return std::nullopt;
  out.append(part.substr(i));
  return out;
}

}  // namespace translationService
