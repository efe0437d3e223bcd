#include "app/service/productDescriptionService/rebuild.hpp"

#include <algorithm>

#include "app/service/productDescriptionService/markup.hpp"
#include "lib/xhtml/xhtml.hpp"

namespace productDescriptionService {
namespace {

bool IsImg(const xhtml::Name& name) { return name.local == "img"; }

// A comment, processing instruction or directive travels as this empty element, so that the
// translation service translates around it and the reply shows where it stands; the source's own
// token is put back there.
constexpr std::string_view kKept = "kept";
bool IsKept(const xhtml::Token& t, xhtml::Kind kind) {
  return t.kind == kind && t.name.local == kKept && t.name.prefix.empty();
}
bool IsSourceOnly(xhtml::Kind kind) {
  return kind == xhtml::Kind::kComment || kind == xhtml::Kind::kProcInst ||
         kind == xhtml::Kind::kDirective;
}
bool IsAlt(const xhtml::Attr& attr) { return attr.name.local == "alt"; }

// One side of the rebuild: its tokenizer and current token.
struct Side {
  explicit Side(std::string_view text) : tokenizer(text) { Advance(); }
  void Advance() {
    auto next = tokenizer.Next(token);
    live = next && *next;
    at_end = next && !*next;
  }
  xhtml::Tokenizer tokenizer;
  xhtml::Token token;
  bool live = false;    // token holds the current token
  bool at_end = false;  // the text ended without error
};

// The source start tag with the translated image's alt texts. A void element's tag stays open
// until the rebuild knows whether it has content.
void AppendStartTag(std::string& out, const xhtml::Token& source, const xhtml::Token& translated) {
  out += '<';
  AppendName(out, source.name);
  const bool img = IsImg(source.name);
  for (const xhtml::Attr& a : source.attrs) {
    if (!(img && IsAlt(a))) AppendAttr(out, a);
  }
  if (IsImg(translated.name)) {
    for (const xhtml::Attr& a : translated.attrs) {
      if (IsAlt(a)) AppendAttr(out, a);
    }
  }
}

// Comments, directives and processing instructions: sent as kept elements, restored from the
// source.
void AppendSourceOnly(std::string& out, const xhtml::Token& token) {
  switch (token.kind) {
    case xhtml::Kind::kComment:
      out += "<!--";
      out += token.text;
      out += "-->";
      break;
    case xhtml::Kind::kDirective:
      out += "<!";
      out += token.text;
      out += '>';
      break;
    default:
      out += "<?";
      out += token.target;
      if (!token.text.empty()) {
        out += ' ';
        out += token.text;
      }
      out += "?>";
      break;
  }
}

}  // namespace

std::string cleanForPrompt(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendCleaned(out, text);
  return out;
}

bool AppendCleaned(std::string& out, std::string_view text) {
  xhtml::Tokenizer tokenizer(text);
  xhtml::Token token;
  while (true) {
    auto next = tokenizer.Next(token);
    if (!next || !*next) return next.has_value();
    switch (token.kind) {
      case xhtml::Kind::kText: AppendText(out, token.text); break;
      case xhtml::Kind::kStartElement: {
        out += '<';
        AppendName(out, token.name);
        const bool img = IsImg(token.name);
        for (const xhtml::Attr& a : token.attrs) {
          if ((img && IsAlt(a)) || IsNamespaceDeclaration(a)) AppendAttr(out, a);
        }
        out += '>';
        break;
      }
      case xhtml::Kind::kEndElement:
        out += "</";
        AppendName(out, token.name);
        out += '>';
        break;
      default:
        out += '<';
        out += kKept;
        out += "></";
        out += kKept;
        out += '>';
        break;
    }
  }
}

std::optional<std::vector<std::string_view>> SplitWrapped(std::string_view reply,
                                                          std::span<const std::string_view> tags) {
  // Read as a whole, so that a wrapper's tag inside another field's text (or a repeated one) is
  // never taken for the field itself.
  const auto is_wrapper = [&](const xhtml::Name& name) {
    return std::find(tags.begin(), tags.end(), name.local) != tags.end();
  };
  std::vector<std::string_view> parts;
  parts.reserve(tags.size());
  xhtml::Tokenizer tokenizer(reply);
  xhtml::Token token;
  size_t depth = 0;
  size_t part_start = 0;
  bool part_open = false;  // the current wrapper's first inner token is still due
  while (true) {
    auto next = tokenizer.Next(token);
    if (!next) return std::nullopt;
    if (!*next) break;
    if (part_open) {
      part_start = token.offset;
      part_open = false;
    }
    switch (token.kind) {
      case xhtml::Kind::kStartElement:
        if (depth == 0) {
          // The next field sent, unprefixed, and nothing after the last one.
          if (parts.size() == tags.size() || !token.name.prefix.empty() ||
              token.name.local != tags[parts.size()]) {
            return std::nullopt;
          }
          part_open = true;
        } else if (is_wrapper(token.name)) {
          return std::nullopt;
        }
        ++depth;
        break;
      case xhtml::Kind::kEndElement:
        if (--depth == 0) {
          // An empty wrapper ends at its own start tag's next token: this one.
          parts.push_back(reply.substr(part_start, token.offset - part_start));
        }
        break;
      case xhtml::Kind::kText:
        // Only the line feeds the request put between the wrappers stand outside them.
        if (depth == 0 && token.text.find_first_not_of(" \t\n") != std::string::npos) {
          return std::nullopt;
        }
        break;
      default:
        if (depth == 0) return std::nullopt;
        break;
    }
  }
  if (parts.size() != tags.size()) return std::nullopt;
  return parts;
}

std::optional<std::string> RebuildFromResponse(std::string_view source,
                                               std::string_view translated) {
  Side src(source);
  Side tr(translated);
  std::string out;
  out.reserve(source.size() + translated.size() / 4);
  bool open_void = false;  // a void element's start tag waits for ">" or " />"
  auto close_open = [&] {
    if (open_void) out += '>';
    open_void = false;
  };

  while (src.live && tr.live) {
    const xhtml::Token& s = src.token;
    const xhtml::Token& t = tr.token;
    const bool source_element =
        s.kind == xhtml::Kind::kStartElement || s.kind == xhtml::Kind::kEndElement;
    const bool source_only = IsSourceOnly(s.kind);
    // Text the source lacks here.
    if ((source_element || source_only) && t.kind == xhtml::Kind::kText) {
      close_open();
      AppendText(out, t.text);
      tr.Advance();
      continue;
    }
    if (source_only) {  // the reply must hold the empty kept element here
      if (!IsKept(t, xhtml::Kind::kStartElement)) return std::nullopt;
      tr.Advance();
      if (!tr.live || !IsKept(tr.token, xhtml::Kind::kEndElement)) return std::nullopt;
      close_open();
      AppendSourceOnly(out, s);
      src.Advance();
      tr.Advance();
      continue;
    }
    if (source_element) {  // the same element must stand in the translation
      if (t.kind != s.kind || !SameName(s.name, t.name)) return std::nullopt;
      if (s.kind == xhtml::Kind::kStartElement) {
        close_open();
        AppendStartTag(out, s, t);
        open_void = IsVoidElement(s.name);
        if (!open_void) out += '>';
      } else if (open_void) {
        out += " />";
        open_void = false;
      } else {
        out += "</";
        AppendName(out, s.name);
        out += '>';
      }
      src.Advance();
      tr.Advance();
      continue;
    }
    close_open();
    if (t.kind == xhtml::Kind::kText) {
      AppendText(out, t.text);
      src.Advance();
      tr.Advance();
    } else if (t.kind == xhtml::Kind::kStartElement || t.kind == xhtml::Kind::kEndElement) {
      AppendText(out, s.text);  // the translation lacks this text: the source's stays
      src.Advance();
    } else {
      return std::nullopt;
    }
  }
  if (!(src.at_end && tr.at_end)) return std::nullopt;
  return out;
}

std::optional<std::string> RebuildPart(std::string_view source, std::string_view part,
                                       std::string_view tag) {
  if (!xhtml::Valid(part)) return std::nullopt;
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  std::optional<std::string> rebuilt =
      RebuildFromResponse(open + std::string(source) + close, open + std::string(part) + close);
  if (!rebuilt) return std::nullopt;
  return rebuilt->substr(open.size(), rebuilt->size() - open.size() - close.size());
}

std::optional<std::string> resolveResponse(std::string_view source, std::string_view reply,
                                           std::string_view tag) {
  const std::optional<std::vector<std::string_view>> parts =
      SplitWrapped(reply, std::span(&tag, 1));
  if (!parts) return std::nullopt;
  return RebuildPart(source, parts->front(), tag);
}

}  // namespace productDescriptionService
