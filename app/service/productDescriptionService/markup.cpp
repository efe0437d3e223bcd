/*
 * Appends names, text and attributes to a string the caller owns, and reads plain text back out of
 * mark-up. The Append functions add at the end and leave earlier content alone, so one buffer can
 * collect a whole document. Text and attribute values share a single escaping loop that differs
 * only in how it treats the double quote.
 */
#include "app/service/productDescriptionService/markup.hpp"

#include <array>
#include <optional>

namespace productDescriptionService {

void AppendName(std::string& out, const xhtml::Name& name) {
  if (!name.prefix.empty()) {
    out += name.prefix;
    out += ':';
  }
  out += name.local;
}

namespace {

// &, < and > (the last so that no ]]> is written), " in attribute values, and CR, which only a
// reference keeps from being read back as LF.
void AppendEscaped(std::string& out, std::string_view text, bool attribute) {
  // start marks the first character not yet copied, so unescaped runs are appended whole: "a<b"
  // writes "a", then "&lt;", sets start to 2 and leaves "b" for the final append.
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    std::string_view entity;
    switch (text[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '\r': entity = "&#13;"; break;
      // Outside attributes the entity stays empty, and the quote is copied with its run.
      case '"': entity = attribute ? "&quot;" : std::string_view(); break;
      default: break;
    }
    if (entity.empty()) continue;
    out.append(text, start, i - start);
    out += entity;
    start = i + 1;
  }
  out.append(text, start);
}

}  // namespace

void AppendText(std::string& out, std::string_view text) { AppendEscaped(out, text, false); }

void AppendAttr(std::string& out, const xhtml::Attr& attr) {
  out += ' ';
  AppendName(out, attr.name);
  out += "=\"";
  AppendEscaped(out, attr.value, true);
  out += '"';
}

// Prefixes are ignored: x:p and y:p are the same name when both prefixes resolve to one namespace.
bool SameName(const xhtml::Name& a, const xhtml::Name& b) {
  return a.local == b.local && a.space == b.space;
}

bool IsNamespaceDeclaration(const xhtml::Attr& attr) {
  return attr.name.prefix == "xmlns" || (attr.name.prefix.empty() && attr.name.local == "xmlns");
}

// Compares the local name exactly, so "BR" does not match.
bool IsVoidElement(const xhtml::Name& name) {
  static constexpr std::array<std::string_view, 14> kVoid = {
      "area",  "base", "br",   "col",   "embed",  "hr",    "img",
      "input", "link", "meta", "param", "source", "track", "wbr"};
  for (std::string_view v : kVoid) {
    if (name.local == v) return true;
  }
  return false;
}

std::string EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendText(out, text);
  return out;
}

std::optional<std::string> PlainText(std::string_view xhtml) {
  xhtml::Tokenizer tokenizer(xhtml);
  xhtml::Token token;
  std::string out;
  for (;;) {
    auto next = tokenizer.Next(token);
    if (!next) return std::nullopt;
    if (!*next) return out;
    // Nothing is put between elements: "<p>a</p><p>b</p>" gives "ab".
    if (token.kind == xhtml::Kind::kText) out += token.text;
  }
}

}  // namespace productDescriptionService
