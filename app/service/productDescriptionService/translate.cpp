#include <array>
#include <optional>

#include "app/service/productDescriptionService/markup.hpp"
#include "app/service/productDescriptionService/productDescriptionService.hpp"
#include "app/service/productDescriptionService/rebuild.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/async/async.hpp"
#include "lib/log/log.hpp"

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

// From this many bytes of text on, tokenizing leaves the event loop for the CPU pool.
constexpr size_t kOffloadBytes = 64 * 1024;

template <class F>
auto Tokenizing(size_t bytes, F&& job) -> errors::Result<std::invoke_result_t<F&>> {
  if (bytes >= kOffloadBytes) return async::OnCpu(std::forward<F>(job));
  return job();
}

// The field's text as XHTML: mark-up as stored, plain text escaped.
std::string SourceMarkup(const model::ProductDescription& pd, const TranslatedField& f) {
  return f.xhtml ? pd.*f.member : EscapeText(pd.*f.member);
}

size_t TextBytes(const model::ProductDescription& pd) {
  size_t n = 0;
  for (const TranslatedField& f : kTranslatedFields) n += (pd.*f.member).size();
  return n;
}

// The cleaned request; nullopt when a source text is not well-formed, which no reply could be
// rebuilt against.
std::optional<std::string> BuildRequest(const model::ProductDescription& pd) {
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

// The source record with its eight texts taken from the reply; nullopt when one cannot be.
std::optional<model::ProductDescription> ResolveAll(const model::ProductDescription& source,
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

}  // namespace

errors::Result<model::ProductDescription> ProductDescriptionService::TranslateProductDescription(
    uint64_t userID, uint64_t productID, uint64_t productShopID, uint64_t productFromLangID,
    uint64_t productToLangID) const {
  auto source = GetProductDescription(userID, productID, productShopID, productFromLangID);
  if (!source) return errors::Fail(source.error());
  source->LangID = productToLangID;

  auto target = langs_.GetLanguageById(productToLangID);
  if (!target) return errors::Fail(target.error());

  auto request = Tokenizing(TextBytes(*source), [&] { return BuildRequest(*source); });
  if (!request) return errors::Fail(request.error());
  if (!*request) return errors::Fail(responseErrors::ErrInvalidXHTML);

  auto reply = googleCli_->TranslateText({.parent = "projects/" + projectID_ + "/locations/global",
                                          .target_language_code = target->ISOCode,
                                          .mime_type = "text/html",
                                          .contents = {std::move(**request)}});
  if (!reply) {
    logging::WriteAll(1, reply.error().What() + "\n");
    return errors::Fail(reply.error());
  }
  if (reply->translations.empty()) return errors::Fail(responseErrors::ErrAIBadOutput);
  const std::string& translated = reply->translations.front().translated_text;

  auto result = Tokenizing(TextBytes(*source) + translated.size(),
                           [&] { return ResolveAll(*source, translated); });
  if (!result) return errors::Fail(result.error());
  if (!*result) return errors::Fail(responseErrors::ErrAIBadOutput);
  return std::move(**result);
}

}  // namespace productDescriptionService
