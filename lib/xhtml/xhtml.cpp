/*
 * Splits XML text into tokens, one per call of Next, and resolves namespaces on the way. Next
 * sends character data to Text and everything else starting with < to Markup, which picks a reader
 * by the following bytes. The readers share pos_, the next unread byte, and move it past what they
 * have accepted. Open elements and namespace bindings are two stacks that grow in StartTag and
 * shrink in PopElement. A failed reader records its error and returns false, and from then on Next
 * returns that error.
 */
#include "lib/xhtml/xhtml.hpp"

#include <fmt/format.h>

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "lib/xhtml/chars.hpp"
#include "lib/xhtml/entities.hpp"

namespace xhtml {
namespace {

using chars::Is;

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kCdataOpen = "<![CDATA[";
// Upper limit on the attribute buffers kept between tags; see Reset.
constexpr size_t kSpareAttrs = 64;

bool CdataAt(std::string_view in, size_t i) {
  // The one-byte test is a cheap way out for ordinary tags. The length test before it also keeps
  // substr from being called with a position past the end, which would throw.
  return i + 1 < in.size() && in[i + 1] == '!' && in.substr(i, kCdataOpen.size()) == kCdataOpen;
}

// Skips bytes that need no look: printable ASCII other than the `stops`. Returns where the
// first byte that does starts, 16 at a time where it can.
template <char... Stops>
size_t SkipPlain(std::string_view in, size_t i) {
#ifdef __SSE2__
  const __m128i space = _mm_set1_epi8(0x20);
  for (; i + 16 <= in.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.data() + i));
    // Signed compare: bytes from 0x80 up count as below 0x20, as control characters do.
    __m128i hit = _mm_cmplt_epi8(v, space);
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(Stops)))), ...);
    // Bit k of the mask belongs to byte k of the block, so the lowest set bit is the first hit:
    // for a block starting "ab<" that is bit 2, giving i + 2.
    if (const int mask = _mm_movemask_epi8(hit); mask != 0) return i + __builtin_ctz(mask);
  }
#endif
  // Handles the last bytes, fewer than 16, or the whole input where SSE2 is absent. It must stop
  // at the same bytes as the block loop: tabs and line breaks count as stops too, and the caller
  // sorts them out.
  while (i < in.size()) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    if (c < 0x20 || c >= 0x80 || ((c == static_cast<unsigned char>(Stops)) || ...)) break;
    ++i;
  }
  return i;
}

// A piece of the input for a message: short, and cut only between characters.
std::string Excerpt(std::string_view s) {
  constexpr size_t kMax = 40;
  if (s.size() <= kMax) return std::string(s);
  // If byte 40 continues a character, the cut moves back to that character's first byte, so a
  // two-byte character at 39 and 40 is dropped whole.
  size_t n = kMax;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return std::string(s.substr(0, n)) + "...";
}

// Returns -1 for anything that is not a digit of the base, which is what ends the digit loop in
// Reference.
int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Folds ASCII letters only, independent of the locale.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Appends in[from, to) with CR LF and lone CR turned into LF.
void AppendLines(std::string& out, std::string_view in, size_t from, size_t to) {
  // Copies whole stretches between carriage returns: "a\r\nb\rc" is appended as "a\nb\nc".
  while (from < to) {
    const void* cr = std::memchr(in.data() + from, '\r', to - from);
    const size_t at = cr ? static_cast<size_t>(static_cast<const char*>(cr) - in.data()) : to;
    out.append(in.data() + from, at - from);
    if (at == to) return;
    out.push_back('\n');
    from = at + 1;
    if (from < to && in[from] == '\n') ++from;
  }
}

}  // namespace

Tokenizer::Tokenizer(std::string_view input) : in_(input) {}

// Returns true with a token filled in, false at the end of the input, or the error. The token's
// old contents are replaced, and its buffers are reused, so passing the same one each time saves
// allocations.
std::expected<bool, SyntaxError> Tokenizer::Next(Token& token) {
  if (failed_) return std::unexpected(error_);
  // The second half of a tag such as <br/>: the start token was returned by the previous call, and
  // the end token now follows with the same offset, without reading any input.
  if (pending_end_) {
    pending_end_ = false;
    Reset(token, Kind::kEndElement, pending_offset_);
    PopElement(token);
    return true;
  }
  while (pos_ < in_.size()) {
    // A CDATA section begins with < but is character data, so it is routed to Text and joins the
    // text around it.
    const bool text = in_[pos_] != '<' || CdataAt(in_, pos_);
    if (!(text ? Text(token) : Markup(token))) return std::unexpected(error_);
    if (!text || !token.text.empty()) return true;
    // Only empty CDATA sections: no token for them.
  }
  // Reaching the end is a success only with no element open. The message names the innermost one.
  if (!open_.empty()) {
    Error(in_.size(), fmt::format("element <{}> is not closed", Excerpt(open_.back().qname)));
    return std::unexpected(error_);
  }
  return false;
}

// Returns false in every case, so that a reader can record the failure and leave in one statement.
bool Tokenizer::Error(size_t offset, std::string message) {
  failed_ = true;
  error_ = SyntaxError{offset, std::move(message)};
  return false;
}

bool Tokenizer::BadChar(size_t offset) {
  char32_t cp = 0;
  // Separates bytes that do not decode at all from a character that decodes but is barred from
  // XML, such as U+0001.
  if (chars::Decode(in_, offset, cp) == 0) return Error(offset, "invalid UTF-8");
  return Error(offset, fmt::format("character U+{:04X} is not allowed", static_cast<uint32_t>(cp)));
}

// Picks the most telling message: the input ended, the byte there is itself bad, or a good
// character stands in the wrong place.
bool Tokenizer::Unexpected(size_t offset, std::string_view expected) {
  if (offset >= in_.size()) {
    return Error(in_.size(), fmt::format("unexpected end of input, expected {}", expected));
  }
  char32_t cp = 0;
  if (chars::CharAt(in_, offset, cp) == 0) return BadChar(offset);
  return Error(offset, fmt::format("expected {}", expected));
}

void Tokenizer::Reset(Token& token, Kind kind, size_t offset) {
  token.kind = kind;
  token.offset = offset;
  token.name.space.clear();
  token.name.local.clear();
  token.name.prefix.clear();
  token.text.clear();
  token.target.clear();
  // Keep the buffers of a few attributes for the next tags; an element with thousands would
  // otherwise hold its memory twice.
  if (token.attrs.empty()) return;
  // With an empty store the whole vector changes hands, which costs nothing per attribute.
  if (spare_attrs_.empty() && token.attrs.size() <= kSpareAttrs) {
    std::swap(spare_attrs_, token.attrs);
    return;
  }
  // Otherwise the store is topped up to its limit: with 30 spare and 50 in the token, 34 move over
  // and the other 16 are freed by the clear below.
  while (!token.attrs.empty() && spare_attrs_.size() < kSpareAttrs) {
    spare_attrs_.push_back(std::move(token.attrs.back()));
    token.attrs.pop_back();
  }
  token.attrs.clear();
}

Attr& Tokenizer::AddAttr(Token& token) {
  if (spare_attrs_.empty()) return token.attrs.emplace_back();
  token.attrs.push_back(std::move(spare_attrs_.back()));
  spare_attrs_.pop_back();
  // The old value must go because CharData appends. The old name may stay, as Resolve overwrites
  // all its parts.
  token.attrs.back().value.clear();
  return token.attrs.back();
}

bool Tokenizer::CheckChars(size_t from, size_t to) {
  while (from < to) {
    // Bytes from 0x80 up have no class in the table, so they fall through to the decoder, as do
    // barred control characters.
    if (Is(in_[from], chars::kChar)) {
      ++from;
      continue;
    }
    char32_t cp = 0;
    const size_t len = chars::CharAt(in_, from, cp);
    if (len == 0 || from + len > to) return BadChar(from);
    from += len;
  }
  return true;
}

// Returns the position after the name starting at `from`, or `from` itself when no name starts
// there; callers test for that equality. On "a-b c" from 0 it returns 3.
size_t Tokenizer::NameEnd(size_t from) const {
  size_t i = from;
  while (i < in_.size()) {
    const bool first = i == from;
    if (static_cast<unsigned char>(in_[i]) < 0x80) {
      if (!Is(in_[i], first ? chars::kNameStart : chars::kNameChar)) break;
      ++i;
      while (i < in_.size() && Is(in_[i], chars::kNameChar)) ++i;
      continue;
    }
    char32_t cp = 0;
    const size_t len = chars::CharAt(in_, i, cp);
    if (len == 0 || !(first ? chars::IsNameStart(cp) : chars::IsNameChar(cp))) break;
    i += len;
  }
  return i;
}

size_t Tokenizer::SkipSpace(size_t from) const {
  while (from < in_.size() && Is(in_[from], chars::kSpace)) ++from;
  return from;
}

// Character data into `out` up to the first < or `quote` (none for text), which stays unread:
// references resolved, line ends as LF, ]]> refused.
bool Tokenizer::CharData(std::string& out, uint8_t plain, char quote) {
  const char* d = in_.data();
  const size_t n = in_.size();
  size_t i = pos_;
  while (i < n) {
    const size_t run = i;
    while (i < n) {
      i = quote == 0 ? SkipPlain<'<', '&', ']'>(in_, i)
                     : SkipPlain<'<', '&', ']', '"', '\''>(in_, i);
      if (i == n) break;
      // SkipPlain also stops at tabs and line feeds; they are plain, so the run goes on across
      // them.
      if (Is(d[i], plain)) {
        ++i;
      } else if (static_cast<unsigned char>(d[i]) >= 0x80) {
        char32_t cp = 0;
        const size_t len = chars::CharAt(in_, i, cp);
        // Leaves i on the bad bytes; the last branch below then reports them.
        if (len == 0) break;
        i += len;
      } else {
        break;
      }
    }
    out.append(d + run, i - run);
    if (i == n) break;
    const char c = d[i];
    if (c == '<' || (quote != 0 && c == quote)) break;
    if (c == '"' || c == '\'') {  // the other quote inside a value
      out.push_back(c);
      ++i;
    } else if (c == '&') {
      // Reference reads from pos_ and moves it, so the local position is stored before the call
      // and fetched after it.
      pos_ = i;
      if (!Reference(out)) return false;
      i = pos_;
    } else if (c == '\r') {
      out.push_back('\n');
      ++i;
      if (i < n && d[i] == '\n') ++i;
    } else if (c == ']') {
      // A bracket by itself is ordinary text: "a]b" passes. Near the end substr merely returns
      // fewer bytes, which cannot match.
      if (in_.substr(i, 3) == "]]>") return Error(i, "]]> outside a CDATA section");
      out.push_back(']');
      ++i;
    } else {
      return BadChar(i);
    }
  }
  pos_ = i;
  return true;
}

bool Tokenizer::Text(Token& token) {
  Reset(token, Kind::kText, pos_);
  // Character data and CDATA sections alternate until other markup or the end, all into one token:
  // a<![CDATA[<]]>b gives the text "a<b". When the input starts with a section, the first CharData
  // call adds nothing.
  for (;;) {
    if (!CharData(token.text, chars::kTextPlain, 0)) return false;
    if (!CdataAt(in_, pos_)) return true;
    if (!Cdata(token.text)) return false;
  }
}

bool Tokenizer::Cdata(std::string& out) {
  const size_t from = pos_ + kCdataOpen.size();
  const size_t end = in_.find("]]>", from);
  // The characters are checked before the missing end is reported, so that a bad byte is named at
  // its own place rather than as an unfinished section. Comment and ProcInst keep the same order.
  if (!CheckChars(from, end == std::string_view::npos ? in_.size() : end)) return false;
  if (end == std::string_view::npos) {
    return Error(in_.size(), "unexpected end of input in a CDATA section");
  }
  AppendLines(out, in_, from, end);
  pos_ = end + 3;
  return true;
}

// Expects pos_ at the ampersand and leaves it after the semicolon. The character is appended
// directly and not read again, so &lt; cannot open a tag and &#13; stays a carriage return.
bool Tokenizer::Reference(std::string& out) {
  const size_t start = pos_;
  const size_t n = in_.size();
  size_t i = start + 1;
  if (i < n && in_[i] == '#') {
    ++i;
    const bool hex = i < n && in_[i] == 'x';
    if (hex) ++i;
    const size_t digits = i;
    uint32_t value = 0;
    bool too_big = false;
    for (int v; i < n && (v = DigitValue(in_[i], hex)) >= 0; ++i) {
      // Further digits are consumed but not added, which keeps value from overflowing. The largest
      // value still multiplied is 0x10FFFF, and times 16 plus 15 that is 0x10FFFFF, well within 32
      // bits.
      if (too_big) continue;
      value = value * (hex ? 16 : 10) + static_cast<uint32_t>(v);
      too_big = value > 0x10FFFF;
    }
    // The first test catches a reference without digits, such as &#; or &#x;.
    if (i == digits || i >= n || in_[i] != ';') {
      return Error(start, "malformed character reference");
    }
    if (too_big || !chars::IsXmlChar(value)) {
      return Error(start, fmt::format("character reference &{}; to a character not allowed",
                                      Excerpt(in_.substr(start + 1, i - start - 1))));
    }
    chars::AppendUtf8(out, value);
    pos_ = i + 1;
    return true;
  }
  const size_t end = NameEnd(i);
  // The semicolon must follow the name directly; a bare ampersand, as in "a & b", ends here.
  if (end == i || end >= n || in_[end] != ';') {
    return Error(start, "& not followed by a character reference (write &amp;)");
  }
  const std::string_view name = in_.substr(i, end - i);
  const auto code = LookupEntity(name);
  if (!code) return Error(start, fmt::format("unknown entity &{};", Excerpt(name)));
  chars::AppendUtf8(out, *code);
  pos_ = end + 1;
  return true;
}

bool Tokenizer::Markup(Token& token) {
  const size_t n = in_.size();
  const size_t i = pos_ + 1;
  if (i >= n) return Unexpected(i, "a tag after <");
  switch (in_[i]) {
    case '/': return EndTag(token);
    case '?': return ProcInst(token);
    case '!':
      if (in_.substr(pos_, 4) == "<!--") return Comment(token);
      // Real comments were taken by the line above, and Next has already sent real CDATA sections
      // to Text, so these openings can only be broken ones.
      if (i + 1 < n && (in_[i + 1] == '-' || in_[i + 1] == '[')) {
        return Error(pos_, in_[i + 1] == '-' ? "<!- not starting a comment"
                                             : "<![ not starting a CDATA section");
      }
      return Directive(token);
    default: return StartTag(token);
  }
}

// Reads the tag in two stages: first the attributes with their names as written, then the
// namespaces, which need all of them. An empty-element tag is pushed like any other and closed by
// the next call of Next.
bool Tokenizer::StartTag(Token& token) {
  const size_t start = pos_;
  const size_t n = in_.size();
  const size_t name_end = NameEnd(start + 1);
  if (name_end == start + 1) return Unexpected(start + 1, "an element name after <");
  const std::string_view qname = in_.substr(start + 1, name_end - start - 1);
  Reset(token, Kind::kStartElement, start);
  // Runs parallel to token.attrs: entry k is the written name of attribute k, so both must grow
  // together.
  raw_names_.clear();
  bool empty = false;
  size_t i = name_end;
  for (;;) {
    i = SkipSpace(i);
    if (i >= n) return Unexpected(i, "> to end the tag");
    if (in_[i] == '>') {
      ++i;
      break;
    }
    if (in_[i] == '/') {
      if (i + 1 < n && in_[i + 1] == '>') {
        i += 2;
        empty = true;
        break;
      }
      return Unexpected(i + 1, "> after / in a tag");
    }
    const size_t attr_end = NameEnd(i);
    if (attr_end == i) return Unexpected(i, "an attribute name or the end of the tag");
    const std::string_view attr_name = in_.substr(i, attr_end - i);
    i = SkipSpace(attr_end);
    if (i >= n) return Unexpected(i, "= after an attribute name");
    if (in_[i] != '=') {
      return Error(i, fmt::format("attribute {} without a value", Excerpt(attr_name)));
    }
    i = SkipSpace(i + 1);
    if (i >= n) return Unexpected(i, "an attribute value");
    if (in_[i] != '"' && in_[i] != '\'') {
      return Error(i, fmt::format("value of attribute {} not in quotes", Excerpt(attr_name)));
    }
    pos_ = i + 1;
    if (!AttrValue(in_[i], AddAttr(token).value)) return false;
    i = pos_;
    raw_names_.push_back(attr_name);
  }

  // The number of bindings before this tag adds its own; PopElement unwinds back to it.
  const size_t mark = bindings_.size();
  // All declarations are bound before any name is resolved, because a tag may use a prefix it
  // declares itself, even in an earlier attribute: <p:a p:b="1" xmlns:p="u">.
  for (size_t k = 0; k < raw_names_.size(); ++k) {
    const std::string_view raw = raw_names_[k];
    if (raw == "xmlns") {
      Bind("", token.attrs[k].value);
    } else if (raw.starts_with("xmlns:") && raw.find(':', 6) == std::string_view::npos &&
               raw.size() > 6) {
      Bind(raw.substr(6), token.attrs[k].value);
    }
  }
  Resolve(qname, true, token.name);
  for (size_t k = 0; k < raw_names_.size(); ++k) Resolve(raw_names_[k], false, token.attrs[k].name);
  open_.push_back(Open{qname, mark});
  if (empty) {
    pending_end_ = true;
    pending_offset_ = start;
  }
  pos_ = i;
  return true;
}

bool Tokenizer::AttrValue(char quote, std::string& out) {
  // CharData stops at the end of the input, at < or at the closing quote; the next two tests rule
  // out the first two.
  if (!CharData(out, chars::kAttrPlain, quote)) return false;
  if (pos_ >= in_.size()) return Error(in_.size(), "unexpected end of input in an attribute value");
  if (in_[pos_] == '<') return Error(pos_, "< inside an attribute value");
  ++pos_;  // the closing quote
  return true;
}

bool Tokenizer::EndTag(Token& token) {
  const size_t start = pos_;
  const size_t name_end = NameEnd(start + 2);
  if (name_end == start + 2) return Unexpected(start + 2, "an element name after </");
  const std::string_view qname = in_.substr(start + 2, name_end - start - 2);
  const size_t i = SkipSpace(name_end);
  if (i >= in_.size() || in_[i] != '>') return Unexpected(i, "> to end the end tag");
  if (open_.empty()) {
    return Error(start, fmt::format("end tag </{}> without a start tag", Excerpt(qname)));
  }
  // Names are compared as written, prefix included: two prefixes bound to the same namespace do
  // not match each other.
  if (open_.back().qname != qname) {
    return Error(start, fmt::format("element <{}> closed by </{}>", Excerpt(open_.back().qname),
                                    Excerpt(qname)));
  }
  pos_ = i + 1;
  // Reset clears the name that PopElement then fills in, so the order matters.
  Reset(token, Kind::kEndElement, start);
  PopElement(token);
  return true;
}

bool Tokenizer::Comment(Token& token) {
  const size_t from = pos_ + 4;
  // The first double hyphen has to be the one that ends the comment: in <!--a--b--> the search
  // stops after "a", and the missing > is an error.
  const size_t dashes = in_.find("--", from);
  if (!CheckChars(from, dashes == std::string_view::npos ? in_.size() : dashes)) return false;
  if (dashes == std::string_view::npos || dashes + 2 >= in_.size()) {
    return Error(in_.size(), "unexpected end of input in a comment");
  }
  if (in_[dashes + 2] != '>') return Error(dashes, "-- inside a comment");
  Reset(token, Kind::kComment, pos_);
  token.text.assign(in_.substr(from, dashes - from));
  pos_ = dashes + 3;
  return true;
}

bool Tokenizer::ProcInst(Token& token) {
  const size_t start = pos_;
  const size_t target_end = NameEnd(start + 2);
  if (target_end == start + 2) return Unexpected(start + 2, "a target name after <?");
  const size_t from = SkipSpace(target_end);
  const size_t end = in_.find("?>", from);
  if (!CheckChars(from, end == std::string_view::npos ? in_.size() : end)) return false;
  if (end == std::string_view::npos) {
    return Error(in_.size(), "unexpected end of input in a processing instruction");
  }
  const std::string_view target = in_.substr(start + 2, target_end - start - 2);
  const std::string_view content = in_.substr(from, end - from);
  // The offset of the content goes along so that errors count from the start of the input, not of
  // the declaration.
  if (target == "xml" && !CheckDeclaration(content, from)) return false;
  Reset(token, Kind::kProcInst, start);
  token.target.assign(target);
  token.text.assign(content);
  pos_ = end + 2;
  return true;
}

// The pseudo-attributes of an XML declaration: version only 1.0, encoding only UTF-8.
bool Tokenizer::CheckDeclaration(std::string_view content, size_t offset) {
  size_t i = 0;
  const auto space = [&] {
    while (i < content.size() && Is(content[i], chars::kSpace)) ++i;
  };
  for (;;) {
    space();
    if (i == content.size()) return true;
    const size_t name_from = i;
    while (i < content.size() &&
           ((content[i] >= 'a' && content[i] <= 'z') || (content[i] >= 'A' && content[i] <= 'Z')))
      ++i;
    const std::string_view name = content.substr(name_from, i - name_from);
    space();
    // This and the other breaks lead to the shared error at the end, reported at the point reached
    // so far.
    if (name.empty() || i == content.size() || content[i] != '=') break;
    ++i;
    space();
    if (i == content.size() || (content[i] != '"' && content[i] != '\'')) break;
    const size_t close = content.find(content[i], i + 1);
    if (close == std::string_view::npos) break;
    const std::string_view value = content.substr(i + 1, close - i - 1);
    if (name == "version" && value != "1.0") {
      // i is on the opening quote, so the reported place is the first byte of the value.
      return Error(offset + i + 1,
                   fmt::format("XML version {} is not supported (only 1.0)", Excerpt(value)));
    }
    if (name == "encoding" && !EqualsIgnoreCase(value, "utf-8")) {
      return Error(offset + i + 1,
                   fmt::format("encoding {} is not supported (only UTF-8)", Excerpt(value)));
    }
    i = close + 1;
  }
  return Error(offset + i, "malformed XML declaration");
}

// Finds the end of a declaration by counting nested brackets. In <!DOCTYPE a [<!ELEMENT b ANY>]>
// the inner < raises depth to 1, its > lowers it to 0, and the last > ends the token. The text is
// kept without the outer <! and >.
bool Tokenizer::Directive(Token& token) {
  const size_t start = pos_;
  const size_t n = in_.size();
  size_t depth = 0;
  char quote = 0;
  size_t i = start + 2;
  while (i < n) {
    const char c = in_[i];
    if (!Is(c, chars::kChar)) {
      char32_t cp = 0;
      const size_t len = chars::CharAt(in_, i, cp);
      if (len == 0) return BadChar(i);
      i += len;
      continue;
    }
    // Inside quotes only the same quote counts, so the > in <!ENTITY x ">"> does not end the
    // declaration.
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '<' && in_.substr(i, 4) == "<!--") {
      // A comment inside a declaration: its quotes and brackets do not count.
      const size_t end = in_.find("-->", i + 4);
      if (!CheckChars(i + 4, end == std::string_view::npos ? n : end)) return false;
      // Leads to the end-of-input error after the loop.
      if (end == std::string_view::npos) break;
      i = end + 3;
      continue;
    } else if (c == '<') {
      ++depth;
    } else if (c == '>') {
      if (depth == 0) {
        Reset(token, Kind::kDirective, start);
        token.text.assign(in_.substr(start + 2, i - start - 2));
        pos_ = i + 1;
        return true;
      }
      --depth;
    }
    ++i;
  }
  return Error(n, "unexpected end of input in a directive");
}

void Tokenizer::Bind(std::string_view prefix, const std::string& uri) {
  // The slot holds the index in bindings_ of the innermost binding of this prefix, or -1 for none.
  // The new entry remembers the old index: if p is bound at 0 and again at 1, entry 1 stores 0 and
  // the slot becomes 1, and popping entry 1 restores 0.
  ptrdiff_t& current = prefix.empty() ? default_ : current_.try_emplace(prefix, -1).first->second;
  bindings_.push_back(Binding{prefix, uri, current});
  current = static_cast<ptrdiff_t>(bindings_.size() - 1);
}

void Tokenizer::Resolve(std::string_view qname, bool element, Name& name) const {
  // Names are short: a plain loop beats a library search here.
  size_t colon = std::string_view::npos, colons = 0;
  for (size_t k = 0; k < qname.size(); ++k) {
    if (qname[k] == ':' && colons++ == 0) colon = k;
  }
  std::string_view prefix, local = qname;
  // Only one colon with text on both sides makes a prefix; other names are local as written.
  if (colons == 1 && colon > 0 && colon + 1 < qname.size()) {
    prefix = qname.substr(0, colon);
    local = qname.substr(colon + 1);
  }
  name.prefix.assign(prefix);
  name.local.assign(local);
  ptrdiff_t binding = -1;
  if (prefix.empty()) {
    // The default namespace applies to elements only; an attribute without a prefix ends up with
    // an empty namespace.
    if (element) binding = default_;
  } else if (prefix == "xml") {
    // The prefixes xml and xmlns have fixed meanings here, whatever the input declares for them.
    name.space.assign(kXmlNamespace);
    return;
  } else if (prefix == "xmlns") {
    name.space.assign(prefix);
    return;
  } else if (auto it = current_.find(prefix); it != current_.end()) {
    binding = it->second;
  }
  // Index 0 is a real binding, so only negative means unbound. A declaration xmlns="" is a binding
  // too, and its empty text takes the outer default away.
  if (binding >= 0) {
    name.space.assign(bindings_[static_cast<size_t>(binding)].uri);
  } else {
    name.space.assign(prefix);  // an unbound prefix stays as written
  }
}

// Needs at least one open element: EndTag checks for it, and a pending end follows the push in
// StartTag.
void Tokenizer::PopElement(Token& token) {
  const Open& open = open_.back();
  // Resolved before the bindings are unwound, so that the end token gets the same name as the
  // start token even when the tag declared its own prefix.
  Resolve(open.qname, true, token.name);
  // Newest first, since each entry restores the state from just before it was added.
  while (bindings_.size() > open.bindings_mark) {
    const Binding& b = bindings_.back();
    if (b.prefix.empty()) {
      default_ = b.shadowed;
    } else if (b.shadowed < 0) {
      current_.erase(b.prefix);
    } else {
      current_[b.prefix] = b.shadowed;
    }
    bindings_.pop_back();
  }
  // Has to come last, because `open` refers to the entry removed here.
  open_.pop_back();
}

// Reads the text to its end and drops the tokens, as an error may come at any point. Empty text
// yields no token and is valid.
bool Valid(std::string_view text) {
  Tokenizer tokenizer(text);
  Token token;
  for (;;) {
    auto more = tokenizer.Next(token);
    if (!more) return false;
    if (!*more) return true;
  }
}

}  // namespace xhtml
