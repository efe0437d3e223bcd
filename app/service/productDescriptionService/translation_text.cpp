/*
 * Turns a product's eight texts into one request and a reply back into a record, built from steps
 * that also work on a single field. Plain texts are escaped both for the request and for the
 * rebuild, so that source and reply are compared as mark-up. Both directions are all or nothing:
 * one failing field gives nullopt for the whole product.
 */
#include "app/service/productDescriptionService/markup.hpp"
#include "app/service/productDescriptionService/rebuild.hpp"
#include "app/service/productDescriptionService/translated_fields.hpp"

namespace productDescriptionService {
namespace {

// The field's text as XHTML: mark-up as stored, plain text escaped into `escaped`.
std::string_view SourceMarkup(const model::ProductDescription& pd, const TranslatedField& f,
                              std::string& escaped) {
  // The view points into the record for mark-up and into `escaped` for plain text, so both must
  // outlive it.
  if (f.xhtml) return pd.*f.member;
  escaped = EscapeText(pd.*f.member);
  return escaped;
}

}  // namespace

const TranslatedField* FindTranslatedField(std::string_view name) {
  for (const TranslatedField& f : kTranslatedFields) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

std::optional<std::string> CleanField(const model::ProductDescription& pd,
                                      const TranslatedField& f) {
  std::string escaped;
  std::string cleaned;
  if (!AppendCleaned(cleaned, SourceMarkup(pd, f, escaped))) return std::nullopt;
  return cleaned;
}

void AppendWrapped(std::string& request, const TranslatedField& f, std::string_view cleaned) {
  // The wrapper must keep exactly the form that FindPart searches for, without spaces or
  // attributes.
  request += "\n<";
  request += f.tag;
  request += '>';
  request += cleaned;
  request += "</";
  request += f.tag;
  request += ">\n";
}

std::optional<std::string> ResolvePart(const model::ProductDescription& source,
                                       const TranslatedField& f, std::string_view part) {
  std::string escaped;
  std::optional<std::string> text = RebuildPart(SourceMarkup(source, f, escaped), part, f.tag);
  // Unescaping has to come after the rebuild, which works on mark-up: an ampersand in a name
  // travels as an entity and is a single character again here.
  if (text && !f.xhtml) text = PlainText(*text);
  return text;
}

std::optional<std::string_view> FindPart(std::string_view reply, const TranslatedField& f) {
  return GetStringInBetween(reply, "<" + std::string(f.tag) + ">", "</" + std::string(f.tag) + ">");
}

size_t TranslatedTextBytes(const model::ProductDescription& pd) {
  size_t n = 0;
  for (const TranslatedField& f : kTranslatedFields) n += (pd.*f.member).size();
  return n;
}

std::optional<std::string> BuildTranslationRequest(const model::ProductDescription& pd) {
  std::string text;
  // The longest wrapper takes 87 bytes with its line feeds, so 128 a field leaves some room;
  // escaping may still lengthen a text, and the string then grows.
  text.reserve(TranslatedTextBytes(pd) + 128 * kTranslatedFields.size());
  for (const TranslatedField& f : kTranslatedFields) {
    std::optional<std::string> cleaned = CleanField(pd, f);
    if (!cleaned) return std::nullopt;
    AppendWrapped(text, f, *cleaned);
  }
  return text;
}

std::optional<model::ProductDescription> ResolveTranslation(const model::ProductDescription& source,
                                                            std::string_view reply) {
  model::ProductDescription out = source;
  for (const TranslatedField& f : kTranslatedFields) {
    std::optional<std::string_view> part = FindPart(reply, f);
    // A missing wrapper and a failed rebuild end the same way.
    std::optional<std::string> text = part ? ResolvePart(source, f, *part) : std::nullopt;
    if (!text) return std::nullopt;
    out.*f.member = std::move(*text);
  }
  return out;
}

}  // namespace productDescriptionService
