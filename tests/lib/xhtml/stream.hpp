#pragma once
// Tokens of an input written one per line, so that tests compare whole streams at a glance:
//   <[space]prefix:local [space]prefix:name="value">   </[space]prefix:local>
//   T:text   C:comment   P:target:content   D:directive   !offset:message (the error)

#include <string>
#include <string_view>
#include <vector>

#include "lib/xhtml/xhtml.hpp"

namespace xhtml_test {

inline std::string Show(const xhtml::Name& n) {
  std::string s;
  if (!n.space.empty()) s += "[" + n.space + "]";
  if (!n.prefix.empty()) s += n.prefix + ":";
  return s + n.local;
}

inline std::string Show(const xhtml::Token& t) {
  switch (t.kind) {
    case xhtml::Kind::kStartElement: {
      std::string s = "<" + Show(t.name);
      for (const auto& a : t.attrs) s += " " + Show(a.name) + "=\"" + a.value + "\"";
      return s + ">";
    }
    case xhtml::Kind::kEndElement: return "</" + Show(t.name) + ">";
    case xhtml::Kind::kText: return "T:" + t.text;
    case xhtml::Kind::kComment: return "C:" + t.text;
    case xhtml::Kind::kProcInst: return "P:" + t.target + ":" + t.text;
    case xhtml::Kind::kDirective: return "D:" + t.text;
  }
  return "?";
}

// One Token is reused throughout, as callers do.
inline std::vector<std::string> Stream(std::string_view in) {
  std::vector<std::string> out;
  xhtml::Tokenizer tokenizer(in);
  xhtml::Token token;
  for (;;) {
    auto more = tokenizer.Next(token);
    if (!more) {
      out.push_back("!" + std::to_string(more.error().offset) + ":" + more.error().message);
      return out;
    }
    if (!*more) return out;
    out.push_back(Show(token));
  }
}

}  // namespace xhtml_test
