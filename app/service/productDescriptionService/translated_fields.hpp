#pragma once
// The eight texts of a product that machine translation carries, one by one: each cleaned and
// wrapped in a tag that names its field for the request, and rebuilt from the reply's part
// inside that tag against its source.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/product_description.hpp"

namespace productDescriptionService {

struct TranslatedField {
  std::string_view name;  // the column, as saves and replies name it
  std::string model::ProductDescription::*member;
  std::string_view tag;
  bool xhtml;  // mark-up; the others are plain text and travel escaped
};

// In the order in which they are sent and resolved.
inline constexpr std::array<TranslatedField, 8> kTranslatedFields{{
    {"description", &model::ProductDescription::Description, "translation_of_product_description",
     true},
    {"description_short", &model::ProductDescription::DescriptionShort,
     "translation_of_product_short_description", true},
    {"meta_description", &model::ProductDescription::MetaDescription,
     "translation_of_product_meta_description", false},
    {"meta_title", &model::ProductDescription::MetaTitle, "translation_of_product_meta_title",
     false},
    {"name", &model::ProductDescription::Name, "translation_of_product_name", false},
    {"available_now", &model::ProductDescription::AvailableNow,
     "translation_of_product_available_now", false},
    {"available_later", &model::ProductDescription::AvailableLater,
     "translation_of_product_available_later", false},
    {"usage", &model::ProductDescription::Usage, "translation_of_product_usage", true},
}};

// The field of that name, or null.
const TranslatedField* FindTranslatedField(std::string_view name);

// The field's text cleaned for the request (a plain text escaped first); nullopt when it is not
// well-formed, since no reply could be rebuilt against it.
std::optional<std::string> CleanField(const model::ProductDescription& pd,
                                      const TranslatedField& f);
// Appends what the request carries of the field: a line feed, the cleaned text in its wrapper,
// a line feed.
void AppendWrapped(std::string& request, const TranslatedField& f, std::string_view cleaned);

// The field's translation from `part`, the reply's text inside its wrapper, rebuilt against the
// source field (a plain text as plain text again); nullopt when it fails the structural check.
std::optional<std::string> ResolvePart(const model::ProductDescription& source,
                                       const TranslatedField& f, std::string_view part);
// The reply's text inside each sent field's wrapper, in the order sent; nullopt when the reply
// is not made of exactly those wrappers (see SplitWrapped).
std::optional<std::vector<std::string_view>> SplitReply(
    std::string_view reply, std::span<const TranslatedField* const> sent);
// Whether a cleaned text holds an element named like a wrapper: sent, it would stand for a field
// in the reply, so it is refused before anything is sent.
bool HoldsWrapper(std::string_view cleaned);

}  // namespace productDescriptionService
