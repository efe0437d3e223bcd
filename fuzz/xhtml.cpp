// The XHTML tokenizer: on any bytes it ends with the end of input or an error inside them, its
// offsets never go backwards, and Valid agrees with the stream. An accepted fragment written
// back from its tokens (text and values escaped) is accepted again and gives the same tokens.

#include "lib/xhtml/xhtml.hpp"

#include <string>
#include <vector>

#include "fuzz/input.hpp"

namespace {

void Escape(std::string& out, std::string_view s) {
  for (char ch : s) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\r': out += "&#13;"; break;  // a raw CR would come back as LF
      default: out += ch;
    }
  }
}

void WriteName(std::string& out, const xhtml::Name& name) {
  if (!name.prefix.empty()) out += name.prefix + ":";
  out += name.local;
}

void Write(std::string& out, const xhtml::Token& t) {
  switch (t.kind) {
    case xhtml::Kind::kStartElement:
      out += "<";
      WriteName(out, t.name);
      for (const auto& a : t.attrs) {
        out += " ";
        WriteName(out, a.name);
        out += "=\"";
        Escape(out, a.value);
        out += "\"";
      }
      out += ">";
      break;
    case xhtml::Kind::kEndElement:
      out += "</";
      WriteName(out, t.name);
      out += ">";
      break;
    case xhtml::Kind::kText: Escape(out, t.text); break;
    case xhtml::Kind::kComment: out += "<!--" + t.text + "-->"; break;
    case xhtml::Kind::kProcInst:
      out += "<?" + t.target + (t.text.empty() ? "" : " " + t.text) + "?>";
      break;
    case xhtml::Kind::kDirective: out += "<!" + t.text + ">"; break;
  }
}

bool Same(const xhtml::Name& a, const xhtml::Name& b) {
  return a.space == b.space && a.local == b.local && a.prefix == b.prefix;
}

bool Same(const xhtml::Token& a, const xhtml::Token& b) {
  if (a.kind != b.kind || !Same(a.name, b.name) || a.text != b.text || a.target != b.target ||
      a.attrs.size() != b.attrs.size())
    return false;
  for (size_t i = 0; i < a.attrs.size(); ++i) {
    if (!Same(a.attrs[i].name, b.attrs[i].name) || a.attrs[i].value != b.attrs[i].value)
      return false;
  }
  return true;
}

// Tokens of `in`, or false at an error (checked to lie within the input).
bool Tokens(std::string_view in, std::vector<xhtml::Token>& out) {
  xhtml::Tokenizer tokenizer(in);
  xhtml::Token token;
  size_t last = 0;
  for (;;) {
    auto more = tokenizer.Next(token);
    if (!more) {
      FUZZ_CHECK(more.error().offset <= in.size());
      FUZZ_CHECK(more.error().offset >= last);
      FUZZ_CHECK(!more.error().message.empty());
      FUZZ_CHECK(!tokenizer.Next(token).has_value());
      return false;
    }
    if (!*more) return true;
    FUZZ_CHECK(token.offset >= last && token.offset < in.size());
    FUZZ_CHECK(token.kind != xhtml::Kind::kText || !token.text.empty());
    last = token.offset;
    out.push_back(token);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<xhtml::Token> tokens;
  const bool ok = Tokens(in, tokens);
  FUZZ_CHECK(xhtml::Valid(in) == ok);
  if (!ok) return 0;

  std::string written;
  for (const auto& t : tokens) Write(written, t);
  std::vector<xhtml::Token> again;
  FUZZ_CHECK(Tokens(written, again));
  FUZZ_CHECK(again.size() == tokens.size());
  for (size_t i = 0; i < tokens.size(); ++i) FUZZ_CHECK(Same(tokens[i], again[i]));
  return 0;
}
