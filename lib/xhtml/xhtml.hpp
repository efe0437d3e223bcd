#pragma once
// A strict, streaming XHTML tokenizer for fragments: XML well-formedness (strict nesting, quoted
// attribute values, valid UTF-8 of XML characters) plus the named character references of HTML
// 4.01. It reads any number of top-level elements with text between and around them.
//
// What it delivers:
// - One text token per maximal run of character data: plain text, resolved references and CDATA
//   sections next to each other come as one token; a run of no characters (an empty CDATA
//   section) gives no token. Line ends (CR LF, lone CR) in text and attribute values come as LF;
//   a CR written as a reference (&#13;) stays a CR, so a writer keeps it only as a reference.
//   ]]> is refused in attribute values as in text.
// - An empty-element tag gives its start element and, on the next call, its end element, both
//   with the tag's offset.
// - Comment, processing-instruction and directive bodies as written (only checked for valid
//   characters); a directive may nest quoted text, angle brackets and comments (a DOCTYPE with an
//   internal subset). Entities declared there are never used.
// - Names split at their one colon into prefix and local part. The namespace part of an element
//   name is the namespace bound to its prefix in scope (`xml` is always the XML namespace), the
//   default namespace for an unprefixed name, or the prefix itself when it is unbound. An
//   unprefixed attribute name has no namespace part; the prefix `xmlns` stays as written.
//   `xmlns` and `xmlns:p` attributes are delivered as ordinary attributes as well as taking effect.
//
// Not checked, on purpose: repeated attribute names, white space between attributes, the place
// of an XML declaration. An XML declaration (target `xml`) may name only version 1.0 and the
// encoding UTF-8 in any letter case.
//
// Work and memory are linear in the input (open elements, declarations and one tag's attributes
// are what it keeps); nothing recurses, and nothing is read past the end of the input. After an
// error every further call returns the same error.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace xhtml {

// space: the resolved namespace part (see above); prefix: as written, empty when none.
struct Name {
  std::string space;
  std::string local;
  std::string prefix;
};

// value: references resolved, line ends as LF.
struct Attr {
  Name name;
  std::string value;
};

enum class Kind { kStartElement, kEndElement, kText, kComment, kProcInst, kDirective };

struct Token {
  Kind kind = Kind::kText;
  Name name;                // elements only
  std::vector<Attr> attrs;  // start elements only, in document order
  // The characters of a text token, a comment's body, a directive's body (between "<!" and
  // ">") or a processing instruction's content (after its target and the white space behind it).
  std::string text;
  std::string target;  // processing instructions only
  size_t offset = 0;   // byte offset in the input where the token starts
};

struct SyntaxError {
  size_t offset;  // byte offset of the fault
  std::string message;
};

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view input);  // the input must outlive the tokenizer

  // Fills `token` (reusing its buffers) and returns true, false at the end of input, or the error.
  std::expected<bool, SyntaxError> Next(Token& token);

 private:
  struct Open {  // an element whose end tag is still due
    std::string_view qname;
    size_t bindings_mark;  // size of bindings_ before its declarations
  };
  struct Binding {  // one namespace declaration in scope
    std::string_view prefix;
    std::string uri;
    ptrdiff_t shadowed;  // index of the binding of the same prefix that this one hides, or -1
  };

  bool Text(Token& token);
  bool Markup(Token& token);
  bool StartTag(Token& token);
  bool EndTag(Token& token);
  bool Comment(Token& token);
  bool ProcInst(Token& token);
  bool Directive(Token& token);
  bool CharData(std::string& out, uint8_t plain, char quote);
  bool Cdata(std::string& out);
  bool AttrValue(char quote, std::string& out);
  bool Reference(std::string& out);
  bool CheckChars(size_t from, size_t to);
  bool CheckDeclaration(std::string_view content, size_t offset);
  size_t NameEnd(size_t from) const;
  size_t SkipSpace(size_t from) const;
  bool Error(size_t offset, std::string message);
  bool BadChar(size_t offset);
  bool Unexpected(size_t offset, std::string_view expected);
  void Reset(Token& token, Kind kind, size_t offset);
  Attr& AddAttr(Token& token);
  void Bind(std::string_view prefix, const std::string& uri);
  void Resolve(std::string_view qname, bool element, Name& name) const;
  void PopElement(Token& token);

  std::string_view in_;
  size_t pos_ = 0;
  bool pending_end_ = false;  // the last start element came from an empty-element tag
  size_t pending_offset_ = 0;
  std::vector<Open> open_;
  std::vector<Binding> bindings_;
  std::unordered_map<std::string_view, ptrdiff_t> current_;  // prefix to its binding in scope
  ptrdiff_t default_ = -1;                   // the default namespace's binding in scope
  std::vector<std::string_view> raw_names_;  // attribute names of the tag being read, as written
  std::vector<Attr> spare_attrs_;            // buffers of delivered attributes, kept for reuse
  bool failed_ = false;
  SyntaxError error_{0, {}};
};

// True when the whole text tokenizes without error; the empty text passes.
bool Valid(std::string_view text);

}  // namespace xhtml
