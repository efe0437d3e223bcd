#pragma once
// Terms the machine must not change: before a cleaned field is sent, each occurrence of a term in
// its text is replaced by an empty <kept-term> element, which the reply must keep as it keeps
// the mark-up; the term itself, or its fixed translation, is put back in the reply before the
// rebuild. The elements are put in after the cleaning, so the cleaning's dropping of attributes
// never reaches them, and they carry nothing: the i-th element of the reply takes the i-th
// occurrence's text.
//
// Matching: whole words only (a letter or digit on either side prevents a match), case as
// written (brand names are), the longest term first where several start at one place, and only
// in text between tags: never inside a tag (an image's alt text) nor across tags.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace translationService {

struct Term {
  std::string term;         // as the source text writes it (unescaped)
  std::string translation;  // what the reply gets in its place; the term itself when kept
};

struct ProtectedText {
  std::string sent;                  // the cleaned text with the kept elements
  std::vector<std::string> restore;  // per element in order, the escaped text put back
};

inline constexpr std::string_view kKeptTermElement = "<kept-term></kept-term>";

// The cleaned text as sent. A text that already holds the element's name is sent as it is, since
// its own could not be told from the ones put in.
ProtectedText ProtectTerms(std::string_view cleaned, std::span<const Term> terms);

// The reply's part with each kept element replaced by its text; nullopt when the reply does not
// hold exactly the elements sent.
std::optional<std::string> RestoreTerms(std::string_view part,
                                        std::span<const std::string> restore);

}  // namespace translationService
