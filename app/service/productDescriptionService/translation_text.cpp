#include <array>

#include "app/service/productDescriptionService/markup.hpp"
#include "app/service/productDescriptionService/productDescriptionService.hpp"
#include "app/service/productDescriptionService/rebuild.hpp"

namespace productDescriptionService {
namespace {

struct TranslatedField {
  std::string model::ProductDescription::*member;
  std::string_view tag;
  bool xhtml;  // mark-up; the others are plain text and travel escaped
};

// In the order in which they are sent and resolved.
constexpr std::array<TranslatedField, 8> kTranslatedFields{{
    {&model::ProductDescription::Description, "translation_of_product_description", true},
    {&model::ProductDescription::DescriptionShort, "translation_of_product_short_description",
     true},
    {&model::ProductDescription::MetaDescription, "translation_of_product_meta_description", false},
    {&model::ProductDescription::MetaTitle, "translation_of_product_meta_title", false},
    {&model::ProductDescription::Name, "translation_of_product_name", false},
    {&model::ProductDescription::AvailableNow, "translation_of_product_available_now", false},
    {&model::ProductDescription::AvailableLater, "translation_of_product_available_later", false},
    {&model::ProductDescription::Usage, "translation_of_product_usage", true},
}};

// The field's text as XHTML: mark-up as stored, plain text escaped into `escaped`.
std::string_view SourceMarkup(const model::ProductDescription& pd, const TranslatedField& f,
                              std::string& escaped) {
  if (f.xhtml) return pd.*f.member;
  escaped = EscapeText(pd.*f.member);
  return escaped;
}

}  // namespace

size_t TranslatedTextBytes(const model::ProductDescription& pd) {
  size_t n = 0;
  for (const TranslatedField& f : kTranslatedFields) n += (pd.*f.member).size();
  return n;
}

std::optional<std::string> BuildTranslationRequest(const model::ProductDescription& pd) {
  // Each field cleaned in its wrapper gives what cleaning the whole request would, in one pass.
  std::string text;
  text.reserve(TranslatedTextBytes(pd) + 128 * kTranslatedFields.size());
  for (const TranslatedField& f : kTranslatedFields) {
    text += "\n<";
    text += f.tag;
    text += '>';
    std::string escaped;
    if (!AppendCleaned(text, SourceMarkup(pd, f, escaped))) return std::nullopt;
    text += "</";
    text += f.tag;
    text += ">\n";
  }
  return text;
}

std::optional<model::ProductDescription> ResolveTranslation(const model::ProductDescription& source,
                                                            std::string_view reply) {
  model::ProductDescription out = source;
  for (const TranslatedField& f : kTranslatedFields) {
    std::string escaped;
    std::optional<std::string> text =
        resolveResponse(SourceMarkup(source, f, escaped), reply, f.tag);
    if (text && !f.xhtml) text = PlainText(*text);
    if (!text) return std::nullopt;
    out.*f.member = std::move(*text);
  }
  return out;
}

}  // namespace productDescriptionService
