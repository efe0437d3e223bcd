/*
 * Translates all updatable texts of a stored product into another language and returns the result
 * without saving it. The source row and the target language are looked up first, so a miss in
 * either ends the call before the translator is asked. Budget refusals from the translator are
 * reworded by BudgetRefusal.
 */
#include <string>
#include <vector>

#include "app/service/productDescriptionService/productDescriptionService.hpp"
#include "app/service/productDescriptionService/translated_fields.hpp"
#include "app/utils/responseErrors/response_errors.hpp"

namespace productDescriptionService {
namespace {

// A budget's refusal as the catalogue answers it, with the seconds until it starts anew.
errors::Error BudgetRefusal(const errors::Error& err) {
  namespace ts = translationService;
  // Stays null for an error that is no budget refusal, which is then returned unchanged. Should
  // both kinds match, the account's answer wins, being tested last.
  const errors::Error* answer = nullptr;
  if (errors::Is(err, ts::ErrDailyCap)) answer = &responseErrors::ErrTranslationBudget;
  if (errors::Is(err, ts::ErrAccountBudget)) answer = &responseErrors::ErrTranslationAccountBudget;
  if (answer == nullptr) return err;
  return errors::Error(answer->What(), *answer, ts::BudgetWait(err));
}

}  // namespace

errors::Result<model::ProductDescription> ProductDescriptionService::TranslateProductDescription(
    uint64_t userID, uint64_t productID, uint64_t productShopID, uint64_t productFromLangID,
    uint64_t productToLangID) const {
  auto source = GetProductDescription(userID, productID, productShopID, productFromLangID);
  if (!source) return errors::Fail(source.error());

  auto target = langs_.GetLanguageById(productToLangID);
  if (!target) return errors::Fail(target.error());

  static const std::vector<std::string> kAll(model::kUpdatableProductFields.begin(),
                                             model::kUpdatableProductFields.end());
  auto translated = translator_->TranslateFields(*source, kAll, *target,
                                                 translationService::BudgetMode::Single, userID);
  if (!translated) return errors::Fail(BudgetRefusal(translated.error()));

  // The record is moved from only now, after the translator has read it. What is not overwritten
  // below, such as the product and shop ids, stays as in the source. The loop's at() throws on a
  // missing name, so kAll must cover every entry of kTranslatedFields.
  model::ProductDescription out = std::move(*source);
  out.LangID = productToLangID;
  for (const TranslatedField& f : kTranslatedFields)
    out.*f.member = translated->texts.at(std::string(f.name));
  return out;
}

}  // namespace productDescriptionService
