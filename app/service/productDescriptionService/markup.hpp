#pragma once
// Writing XHTML back from tokens: names as they stand in the source, text and attribute values
// escaped, so that every text built from tokens is well-formed again.

#include <optional>
#include <string>
#include <string_view>

#include "lib/xhtml/xhtml.hpp"

namespace productDescriptionService {

// The name as written: prefix, colon and local part, or the local part alone.
void AppendName(std::string& out, const xhtml::Name& name);
// Text with &, <, > and CR escaped.
void AppendText(std::string& out, std::string_view text);
// A space, the name, =, and the value in double quotes with &, <, >, " and CR escaped.
void AppendAttr(std::string& out, const xhtml::Attr& attr);

// Names are the same when their resolved namespace and local part are.
bool SameName(const xhtml::Name& a, const xhtml::Name& b);
// An xmlns or xmlns:prefix attribute.
bool IsNamespaceDeclaration(const xhtml::Attr& attr);
// An element that HTML knows to have no content (br, img, ...): written as <name ... /> when
// empty, since an HTML reader takes an end tag such as </br> for another element.
bool IsVoidElement(const xhtml::Name& name);

// The text escaped for use as XHTML text.
std::string EscapeText(std::string_view text);
// The characters of the well-formed text, references resolved; nullopt when it is not
// well-formed.
std::optional<std::string> PlainText(std::string_view xhtml);

}  // namespace productDescriptionService
