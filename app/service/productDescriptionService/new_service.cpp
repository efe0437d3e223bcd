/*
 * Builds the product text service together with its own translation service, in one form that
 * returns the error and one that ends the process on it.
 */
#include "app/service/productDescriptionService/productDescriptionService.hpp"
#include "lib/log/log.hpp"

namespace productDescriptionService {

errors::Result<ProductDescriptionService> NewProductDescriptionService(
    const config::GoogleTranslateConfig& cfg, db::Database db, langsService::LangService langs,
    bool allowActiveContent, const config::TranslationLimitsConfig& limits) {
  // db is still needed for the service itself, so it is not moved until the return below; moving
  // it here would leave the service a moved-from handle.
  auto translator = translationService::NewTranslationService(cfg, limits, db);
  if (!translator) return errors::Fail(translator.error());
  return ProductDescriptionService(std::move(db), std::move(*translator), std::move(langs),
                                   allowActiveContent);
}

ProductDescriptionService New(const config::GoogleTranslateConfig& cfg, db::Database db,
                              langsService::LangService langs, bool allowActiveContent,
                              const config::TranslationLimitsConfig& limits) {
  auto srv = NewProductDescriptionService(cfg, std::move(db), std::move(langs), allowActiveContent,
                                          limits);
  // Fatal must not return, since the next line dereferences the result.
  if (!srv) logging::Fatal(srv.error().What());
  return std::move(*srv);
}

}  // namespace productDescriptionService
