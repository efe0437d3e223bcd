#pragma once
// The address slug of a new language row, made from the product's name: lower case ASCII letters
// and digits, runs of anything else as one hyphen. Slugs need not be unique in a shop: the shop's
// product address carries the product's id beside the slug.

#include <string>
#include <string_view>

namespace productDescriptionService {

inline constexpr size_t kSlugMax = 128;  // the width of link_rewrite

// Latin letters with diacritics become their ASCII letters (ł -> l, ß -> ss, æ -> ae); other
// characters outside ASCII separate words. The empty text for a name with no letter or digit.
std::string SlugOf(std::string_view name);

}  // namespace productDescriptionService
