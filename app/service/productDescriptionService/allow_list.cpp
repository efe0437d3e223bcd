/*
 * Turns a JSON policy into sets of lowered names and tests texts against them. Parse fills the
 * sets and Builtin keeps one parsed copy for the whole process. Check pulls tokens from the XHTML
 * tokenizer one at a time, stops at the first one it refuses, and hands the values of address
 * attributes to AllowedURL. Names are lowered both when stored and when looked up, so the two
 * sides must keep using the same lowering.
 */
#include "app/service/productDescriptionService/allow_list.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <cstdlib>
#include <optional>

#include "app/api/api.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/log/log.hpp"
#include "lib/xhtml/xhtml.hpp"

namespace productDescriptionService {
namespace {

// ASCII letters lowered: HTML readers compare element and attribute names so.
std::string Lower(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The name as written: prefix, colon and local part.
std::string Written(const xhtml::Name& name) {
  return name.prefix.empty() ? name.local : name.prefix + ":" + name.local;
}

// A null pointer counts as a malformed list, so a missing key fails just as a wrong type does,
// while an empty array gives an empty set. Names that differ only in case collapse into one entry.
errors::Result<std::set<std::string, std::less<>>> Names(const boost::json::value* v) {
  if (v == nullptr || !v->is_array()) return errors::Fail(errors::New("not a list of names"));
  std::set<std::string, std::less<>> out;
  for (const auto& name : v->as_array()) {
    if (!name.is_string()) return errors::Fail(errors::New("not a list of names"));
    out.insert(Lower(name.as_string()));
  }
  return out;
}

errors::Error Refused(const errors::Error& value, std::string name) {
  return errors::WithArgs(value, {std::move(name)});
}

// An HTML reader ends a comment at "<!-->" or "<!--->", and a processing instruction, directive
// or CDATA section at its first ">", where an XML reader reads on: what follows would be mark-up
// for the one and not the other.
std::optional<std::string> MisreadDeclaration(const xhtml::Token& t) {
  switch (t.kind) {
    case xhtml::Kind::kComment:
      // The token's text starts after "<!--", so a leading ">" or "->" is exactly the early end:
      // "<!--><b>-->" arrives as "><b>", and an HTML reader would see the b element.
      if (t.text.starts_with('>') || t.text.starts_with("->")) return "<!--";
      return std::nullopt;
    case xhtml::Kind::kProcInst:
      if (t.text.find('>') != std::string::npos) return "<?" + t.target;
      return std::nullopt;
    case xhtml::Kind::kDirective:
      if (t.text.find('>') != std::string::npos) return "<!";
      return std::nullopt;
    default: return std::nullopt;
  }
}

}  // namespace

errors::Result<AllowList> AllowList::Parse(std::string_view json) {
  boost::system::error_code ec;
  const boost::json::value doc = boost::json::parse(json, ec);
  if (ec || !doc.is_object()) return errors::Fail(errors::New("allow-list: not a JSON object"));
  const boost::json::object& o = doc.as_object();
  AllowList list;
  const boost::json::value* elements = o.if_contains("elements");
  if (elements == nullptr || !elements->is_object()) {
    return errors::Fail(errors::New("allow-list: elements is not an object"));
  }
  for (const auto& [name, attrs] : elements->as_object()) {
    auto names = Names(&attrs);
    if (!names) return errors::Fail(errors::Wrap("allow-list: elements", names.error()));
    // emplace keeps the first entry: if the keys "A" and "a" both occur, the attributes of the
    // later one are dropped.
    list.elements_.emplace(Lower(name), std::move(*names));
  }
  // Pairs each key with the member it fills. The pointers refer to the local list, so they are
  // used up before it is returned.
  const std::pair<const char*, std::set<std::string, std::less<>>*> sets[] = {
      {"global_attributes", &list.global_attributes_},
      {"url_attributes", &list.url_attributes_},
      {"url_schemes", &list.url_schemes_},
  };
  for (const auto& [key, out] : sets) {
    auto names = Names(o.if_contains(key));
    if (!names) return errors::Fail(errors::Wrap(std::string("allow-list: ") + key, names.error()));
    *out = std::move(*names);
  }
  return list;
}

const AllowList& AllowList::Builtin() {
  // A function-local static is initialised once, on the first call, even when threads race for it;
  // later calls only return the reference.
  static const AllowList list = [] {
    auto parsed = Parse(api::productTextAllowList);
    // The dereference below relies on Fatal ending the process when the list does not parse.
    if (!parsed) logging::Fatal(parsed.error().What());
    return std::move(*parsed);
  }();
  return list;
}

bool AllowList::AllowedURL(std::string_view value) const {
  std::string url;
  for (const char c : value) {
    // Without the cast, bytes of 0x80 and above could be negative where char is signed and would
    // be dropped as if they were control characters.
    const auto u = static_cast<unsigned char>(c);
    if (u > 0x20 && u != 0x7F) url += c;
  }
  // A scheme is a letter, then letters, digits, "+", "-" or ".", up to the first ":"; anything
  // else before a ":" (or a "/", "?" or "#" first) makes the address relative.
  for (size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (c == ':') return i == 0 || url_schemes_.contains(Lower(std::string_view(url).substr(0, i)));
    // Digits and signs count only after the first character, so "1a:b" is relative at i = 0, and
    // "a/b:c" is relative at the slash before its colon is reached.
    if (letter || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) {
      continue;
    }
    return true;
  }
  return true;
}

errors::Status AllowList::Check(std::string_view text) const {
  // The tokenizer delivers a CDATA section as text, so it is found in the source.
  if (text.find("<![CDATA[") != std::string_view::npos) {
    // The search covers the raw source, so the marker is refused inside a comment as well.
    return errors::Fail(Refused(responseErrors::ErrElementNotAllowed, "<![CDATA["));
  }
  xhtml::Tokenizer tokenizer(text);
  xhtml::Token t;
  for (;;) {
    auto next = tokenizer.Next(t);
    // Tokens are judged as they arrive: a refused element ahead of a syntax error is reported as
    // not allowed, and the syntax error is not reached.
    if (!next) return errors::Fail(responseErrors::ErrInvalidXHTML);
    if (!*next) return {};
    if (auto declaration = MisreadDeclaration(t)) {
      return errors::Fail(Refused(responseErrors::ErrElementNotAllowed, *declaration));
    }
    if (t.kind != xhtml::Kind::kStartElement) continue;
    const std::string element = Written(t.name);
    // The key includes the prefix, so "x:a" needs its own entry and does not pass as "a".
    const auto allowed = elements_.find(Lower(element));
    if (allowed == elements_.end()) {
      return errors::Fail(Refused(responseErrors::ErrElementNotAllowed, element));
    }
    for (const xhtml::Attr& a : t.attrs) {
      const std::string name = Written(a.name);
      const std::string lower = Lower(name);
      const bool listed = allowed->second.contains(lower) || global_attributes_.contains(lower);
      // Being in url_attributes_ admits nothing by itself: the attribute must be listed for the
      // element or globally, and then its address must pass too.
      if (!listed || (url_attributes_.contains(lower) && !AllowedURL(a.value))) {
        return errors::Fail(Refused(responseErrors::ErrAttributeNotAllowed, name));
      }
    }
  }
}

}  // namespace productDescriptionService
