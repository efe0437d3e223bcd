#pragma once
// What a job needs of the product texts: the chosen fields of a source row translated through the
// translation memory and Cloud Translation exactly as the single translation does, but held to
// the shared budgets; what that would send; and the save path of the editor inside the job's
// transaction.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "app/model/product_description.hpp"
#include "app/service/langsService/lang_service.hpp"
#include "app/service/productDescriptionService/productDescriptionService.hpp"
#include "lib/errors/errors.hpp"
#include "lib/sql/sql.hpp"

namespace translationJobs {

struct FieldsResult {
  std::map<std::string, std::string> texts;  // field -> rebuilt text
  uint64_t charactersSent = 0;               // code points sent, wrappers included
  uint64_t charactersFromMemory = 0;
};

struct FieldsEstimate {
  uint64_t characters = 0;
  uint64_t charactersFromMemory = 0;
};

class Translator {
 public:
  Translator(std::shared_ptr<const productDescriptionService::ProductDescriptionService> products,
             langsService::LangService langs)
      : products_(std::move(products)), langs_(std::move(langs)) {}

  // The named fields of `source` in the target language; the errors of the single translation,
  // and translationService::ErrDailyCap / ErrMinuteBudget (nothing sent).
  errors::Result<FieldsResult> Translate(const model::ProductDescription& source,
                                         std::span<const std::string> fields,
                                         uint64_t toLangID) const;
  // ErrUnknownLanguage unless the language exists (not deleted).
  errors::Status KnownLanguage(uint64_t langID) const;
  // What Translate would send; nothing is sent. ErrInvalidXHTML for a source that cannot be.
  errors::Result<FieldsEstimate> Estimate(const model::ProductDescription& source,
                                          std::span<const std::string> fields,
                                          uint64_t toLangID) const;
  // The editor's save (its checks included) inside the caller's transaction; a row it creates
  // copies its keywords and delivery texts from the source language's row.
  errors::Status Save(sql::Querier& tx, uint64_t productID, uint64_t shopID, uint64_t fromLangID,
                      uint64_t langID, const std::map<std::string, std::string>& texts) const {
    return products_->SaveProductDescriptionIn(tx, 0, productID, shopID, langID, texts, fromLangID);
  }

 private:
  std::shared_ptr<const productDescriptionService::ProductDescriptionService> products_;
  langsService::LangService langs_;
};

}  // namespace translationJobs
