#include <unistd.h>

#include <optional>

#include "app/ops/google_calls.hpp"
#include "app/service/productDescriptionService/offload.hpp"
#include "app/service/productDescriptionService/productDescriptionService.hpp"
#include "app/service/productDescriptionService/rebuild.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/log/log.hpp"

namespace productDescriptionService {

errors::Result<model::ProductDescription> ProductDescriptionService::TranslateProductDescription(
    uint64_t userID, uint64_t productID, uint64_t productShopID, uint64_t productFromLangID,
    uint64_t productToLangID) const {
  auto source = GetProductDescription(userID, productID, productShopID, productFromLangID);
  if (!source) return errors::Fail(source.error());
  source->LangID = productToLangID;

  auto target = langs_.GetLanguageById(productToLangID);
  if (!target) return errors::Fail(target.error());

  auto request = OnCpuWhenLarge(TranslatedTextBytes(*source),
                                [&] { return BuildTranslationRequest(*source); });
  if (!request) return errors::Fail(request.error());
  if (!*request) return errors::Fail(responseErrors::ErrInvalidXHTML);

  static const metrics::Calls calls = ops::GoogleCalls("translate");
  auto reply = calls.Time([&] {
    return google_cli_->TranslateText({.parent = "projects/" + project_id_ + "/locations/global",
                                       .target_language_code = target->ISOCode,
                                       .mime_type = "text/html",
                                       .contents = {std::move(**request)}});
  });
  if (!reply) {
    logging::Line(STDOUT_FILENO, reply.error().What());
    return errors::Fail(reply.error());
  }
  if (reply->translations.empty()) return errors::Fail(responseErrors::ErrAIBadOutput);
  const std::string& translated = reply->translations.front().translated_text;

  auto result = OnCpuWhenLarge(TranslatedTextBytes(*source) + translated.size(),
                               [&] { return ResolveTranslation(*source, translated); });
  if (!result) return errors::Fail(result.error());
  if (!*result) return errors::Fail(responseErrors::ErrAIBadOutput);
  return std::move(**result);
}

}  // namespace productDescriptionService
