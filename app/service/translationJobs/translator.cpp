/*
 * Turns a language id into the language record the product service's translator wants, passes the
 * fields on and repacks the answer into the job's own structs. Translate and Estimate hand back
 * the error of either step as it came; KnownLanguage is the one that brings in ErrUnknownLanguage.
 */
#include "app/service/translationJobs/translator.hpp"

#include "app/db/db.hpp"
#include "app/utils/responseErrors/response_errors.hpp"

namespace translationJobs {

errors::Result<FieldsResult> Translator::Translate(const model::ProductDescription& source,
                                                   std::span<const std::string> fields,
                                                   uint64_t toLangID) const {
  // Looked up before the fields are handed on, so an id that can't be resolved ends here with
  // nothing sent.
  auto target = langs_.GetLanguageById(toLangID);
  if (!target) return errors::Fail(target.error());
  // In Budget::Reserve, Job adds the minute's limit to the day's and leaves the account's hour
  // out.
  auto translated = products_->Translator()->TranslateFields(source, fields, *target,
                                                             translationService::BudgetMode::Job);
  if (!translated) return errors::Fail(translated.error());
  // The texts are moved out, so translated->texts must not be read after this.
  return FieldsResult{.texts = std::move(translated->texts),
                      .charactersSent = translated->charactersSent,
                      .charactersFromMemory = translated->charactersFromMemory};
}

errors::Status Translator::KnownLanguage(uint64_t langID) const {
  auto lang = langs_.GetLanguageById(langID);
  if (!lang) return errors::Fail(db::LookupError(lang.error(), responseErrors::ErrUnknownLanguage));
  return {};
}

errors::Result<FieldsEstimate> Translator::Estimate(const model::ProductDescription& source,
                                                    std::span<const std::string> fields,
                                                    uint64_t toLangID) const {
  auto target = langs_.GetLanguageById(toLangID);
  if (!target) return errors::Fail(target.error());
  // Takes no budget mode, unlike TranslateFields above.
  auto estimate = products_->Translator()->EstimateFields(source, fields, *target);
  if (!estimate) return errors::Fail(estimate.error());
  return FieldsEstimate{.characters = estimate->characters,
                        .charactersFromMemory = estimate->charactersFromMemory};
}

}  // namespace translationJobs
