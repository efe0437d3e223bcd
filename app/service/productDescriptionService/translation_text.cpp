/*
 * Carries a product's texts to the translation service and back, driven by the table
 * kTranslatedFields. On the way out each text is cleaned, checked for wrapper tags and wrapped; on
 * the way back the reply is split along the same tags and each part is rebuilt against its source.
 * Both directions must use the same field order, since SplitWrapped accepts the wrappers in that
 * order only. A single text that fails makes the whole request or the whole result nullopt.
 */
#include <array>

#include "app/service/productDescriptionService/markup.hpp"
#include "app/service/productDescriptionService/rebuild.hpp"
#include "app/service/productDescriptionService/translated_fields.hpp"
#include "lib/xhtml/xhtml.hpp"

namespace productDescriptionService {
namespace {

// The field's text as XHTML: mark-up as stored, plain text escaped into `escaped`.
std::string_view SourceMarkup(const model::ProductDescription& pd, const TranslatedField& f,
                              std::string& escaped) {
  // The view returned points into pd or into `escaped`, so both must outlive it. Callers therefore
  // declare `escaped` beside its use.
  if (f.xhtml) return pd.*f.member;
  escaped = EscapeText(pd.*f.member);
  return escaped;
}

}  // namespace

const TranslatedField* FindTranslatedField(std::string_view name) {
  for (const TranslatedField& f : kTranslatedFields) {
    // Points into the constant table, so the pointer stays valid for the whole run.
    if (f.name == name) return &f;
  }
  return nullptr;
}

std::optional<std::string> CleanField(const model::ProductDescription& pd,
                                      const TranslatedField& f) {
  std::string escaped;
  std::string cleaned;
  // On failure the part cleaned so far is dropped with the local string.
  if (!AppendCleaned(cleaned, SourceMarkup(pd, f, escaped))) return std::nullopt;
  return cleaned;
}

void AppendWrapped(std::string& request, const TranslatedField& f, std::string_view cleaned) {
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
  // The rebuilt text is still mark-up; for a plain field this undoes the escaping done in
  // SourceMarkup.
  if (text && !f.xhtml) text = PlainText(*text);
  return text;
}

std::optional<std::vector<std::string_view>> SplitReply(
    std::string_view reply, std::span<const TranslatedField* const> sent) {
  std::vector<std::string_view> tags;
  tags.reserve(sent.size());
  for (const TranslatedField* f : sent) tags.push_back(f->tag);
  // The parts are views into `reply`, which must outlive them.
  return SplitWrapped(reply, tags);
}

bool HoldsWrapper(std::string_view cleaned) {
  // Every tag in kTranslatedFields begins with this text. A tag without it would slip past the
  // quick check below.
  constexpr std::string_view kCommon = "translation_of_product_";
  if (cleaned.find(kCommon) == std::string_view::npos) return false;  // the usual case, at once
  xhtml::Tokenizer tokenizer(cleaned);
  xhtml::Token token;
  for (auto next = tokenizer.Next(token); next && *next; next = tokenizer.Next(token)) {
    // Start tags are enough, as an end tag in well-formed text has its start tag before it.
    if (token.kind != xhtml::Kind::kStartElement) continue;
    for (const TranslatedField& f : kTranslatedFields) {
      if (token.name.local == f.tag) return true;
    }
  }
  return false;
}

size_t TranslatedTextBytes(const model::ProductDescription& pd) {
  size_t n = 0;
  for (const TranslatedField& f : kTranslatedFields) n += (pd.*f.member).size();
  return n;
}

std::optional<std::string> BuildTranslationRequest(const model::ProductDescription& pd) {
  std::string text;
  // 128 bytes a field leave room for the wrapper: the longest tag has 40 characters, so two tags
  // with their brackets and line feeds take 87. A wrong estimate would only cost a reallocation.
  text.reserve(TranslatedTextBytes(pd) + 128 * kTranslatedFields.size());
  for (const TranslatedField& f : kTranslatedFields) {
    std::optional<std::string> cleaned = CleanField(pd, f);
    if (!cleaned || HoldsWrapper(*cleaned)) return std::nullopt;
    AppendWrapped(text, f, *cleaned);
  }
  return text;
}

std::optional<model::ProductDescription> ResolveTranslation(const model::ProductDescription& source,
                                                            std::string_view reply) {
  std::array<const TranslatedField*, kTranslatedFields.size()> all{};
  // Sent order, so that part i of the reply belongs to field i below.
  for (size_t i = 0; i < all.size(); ++i) all[i] = &kTranslatedFields[i];
  const std::optional<std::vector<std::string_view>> parts = SplitReply(reply, all);
  if (!parts) return std::nullopt;
  // Starts as a copy, so everything but the eight texts, the language id included, stays the
  // source's.
  model::ProductDescription out = source;
  for (size_t i = 0; i < all.size(); ++i) {
    std::optional<std::string> text = ResolvePart(source, *all[i], (*parts)[i]);
    if (!text) return std::nullopt;
    out.*all[i]->member = std::move(*text);
  }
  return out;
}

}  // namespace productDescriptionService
