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

// The field's text as XHTML: mark-up as stored, plain text escaped.
std::string SourceMarkup(const model::ProductDescription& pd, const TranslatedField& f) {
  return f.xhtml ? pd.*f.member : EscapeText(pd.*f.member);
}

}  // namespace

size_t TranslatedTextBytes(const model::ProductDescription& pd) {
  size_t n = 0;
  for (const TranslatedField& f : kTranslatedFields) n += (pd.*f.member).size();
  return n;
}

std::optional<std::string> BuildTranslationRequest(const model::ProductDescription& pd) {
  std::string text;
  for (const TranslatedField& f : kTranslatedFields) {
    const std::string markup = SourceMarkup(pd, f);
    if (!isValidXHTML(markup)) return std::nullopt;
    text += "\n<";
    text += f.tag;
    text += '>';
    text += markup;
    text += "</";
    text += f.tag;
    text += ">\n";
  }
  return cleanForPrompt(text);
}

std::optional<model::ProductDescription> ResolveTranslation(const model::ProductDescription& source,
                                                            std::string_view reply) {
  model::ProductDescription out = source;
  for (const TranslatedField& f : kTranslatedFields) {
    std::optional<std::string> text = resolveResponse(SourceMarkup(source, f), reply, f.tag);
    if (text && !f.xhtml) text = PlainText(*text);
    if (!text) return std::nullopt;
    out.*f.member = std::move(*text);
  }
  return out;
}

}  // namespace productDescriptionService
