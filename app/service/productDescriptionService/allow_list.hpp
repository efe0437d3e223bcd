#pragma once
// The mark-up that product texts may hold while active content is not allowed: the elements and
// attributes of policy/product-text-allow-list.json (built into the executable; the front end's
// sanitizer reads the same file), addresses only of its schemes or relative, and no markup
// declaration that an HTML reader would end earlier than an XML reader does.

#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "lib/errors/errors.hpp"

namespace productDescriptionService {

class AllowList {
 public:
  // The list from the file's JSON; an error when it does not have the file's shape.
  static errors::Result<AllowList> Parse(std::string_view json);
  // The built-in list; its file is checked when the executable is built and by the tests.
  static const AllowList& Builtin();

  // Success when the text is well-formed (else ErrInvalidXHTML) and every element, attribute,
  // address, comment, processing instruction and directive in it is allowed; else
  // ErrElementNotAllowed or ErrAttributeNotAllowed carrying the first offending name as written.
  errors::Status Check(std::string_view xhtml) const;

  // An address of an allowed scheme or a relative one, once control characters and white space
  // are removed (references are already resolved by the tokenizer).
  bool AllowedURL(std::string_view value) const;

 private:
  std::unordered_map<std::string, std::set<std::string, std::less<>>> elements_;
  std::set<std::string, std::less<>> global_attributes_;
  std::set<std::string, std::less<>> url_attributes_;
  std::set<std::string, std::less<>> url_schemes_;
};

}  // namespace productDescriptionService
