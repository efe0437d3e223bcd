#pragma once
// The service of a product's texts in one shop and language (the shop's table ps_product_lang):
// reading, saving with the XHTML check, and machine translation through Cloud Translation with
// the source's mark-up kept.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/config.hpp"
#include "app/db/db.hpp"
#include "app/model/product_description.hpp"
#include "app/service/langsService/lang_service.hpp"
#include "app/service/textProvenance/textProvenance.hpp"
#include "app/service/translationService/translationService.hpp"
#include "lib/errors/errors.hpp"

namespace productDescriptionService {

// The fields of an editor's save that carry a translation previewed from another language; they
// count as machine-written only where the text is what the service translated from the source's
// current text.
struct Previewed {
  uint64_t fromLangID = 0;
  std::vector<std::string> fields;
};

// The most products one request for marks may name.
inline constexpr size_t kMaxMarkedProducts = 200;

class ProductDescriptionService {
 public:
  // translator must not be null. Unless allowActiveContent, saved XHTML texts must also pass the
  // built-in allow-list.
  ProductDescriptionService(
      db::Database db, std::shared_ptr<const translationService::TranslationService> translator,
      langsService::LangService langs, bool allowActiveContent = false)
      : db_(std::move(db)),
        translator_(std::move(translator)),
        langs_(std::move(langs)),
        allow_active_content_(allowActiveContent) {}

  // Errors: ErrProductNotFound when there is no row, "database error: %w".
  errors::Result<model::ProductDescription> GetProductDescription(uint64_t userID,
                                                                  uint64_t productID,
                                                                  uint64_t productShopID,
                                                                  uint64_t productLangID) const;
  // Sets exactly the named updatable fields, creating the row when missing (see EnsureRow: its
  // slug from the name, keywords and delivery texts from the default language's row), and
  // records in the same transaction who wrote each (the user, or the machine for a previewed
  // field that passes the check). Errors: ErrBadField (also a previewed name that is no
  // updatable field), ErrFieldTooLong, ErrInvalidXHTML, ErrElementNotAllowed,
  // ErrAttributeNotAllowed (nothing written), "database error: %w".
  errors::Status SaveProductDescription(uint64_t userID, uint64_t productID, uint64_t productShopID,
                                        uint64_t productLangID,
                                        const std::map<std::string, std::string>& updates,
                                        const Previewed& previewed = {}) const;
  // The texts alone through the caller's transaction, so that they commit or roll back with
  // what the caller writes beside them (a translation job's item and its provenance); a row it
  // creates copies from the row of copyFromLangID (the job's source language).
  errors::Status SaveProductDescriptionIn(sql::Querier& db, uint64_t userID, uint64_t productID,
                                          uint64_t productShopID, uint64_t productLangID,
                                          const std::map<std::string, std::string>& updates,
                                          std::optional<uint64_t> copyFromLangID) const;
  // The eight updatable texts of the source row translated into the target language: those the
  // translation memory holds from it, the rest in one call to Cloud Translation, counted toward
  // the shared budgets and the hour's budget of the account `userID` (0: none); nothing is
  // stored. Errors: ErrProductNotFound (no source row), "database error: %w", the language
  // lookup's error, ErrInvalidXHTML (a source text that is not well-formed; nothing is sent),
  // ErrTranslationBudget (the day's cap) and ErrTranslationAccountBudget (the account's hour),
  // each with the seconds to wait as its code and nothing sent, the client's error,
  // ErrAIBadOutput.
  errors::Result<model::ProductDescription> TranslateProductDescription(
      uint64_t userID, uint64_t productID, uint64_t productShopID, uint64_t productFromLangID,
      uint64_t productToLangID) const;

  // Where each of the product text's eight fields came from and its state now. Errors:
  // "database error: %w".
  errors::Result<std::vector<textProvenance::FieldState>> TextProvenance(
      uint64_t productID, uint64_t productShopID, uint64_t productLangID) const;
  // Per product (at most kMaxMarkedProducts) and language, the count of fields in each state.
  errors::Result<std::vector<textProvenance::Marks>> TextMarks(
      uint64_t productShopID, std::span<const uint64_t> productIDs) const;
  // The products with texts out of date or unreviewed in the language, after `after`.
  errors::Result<std::vector<textProvenance::Marks>> NeedingAttention(uint64_t productShopID,
                                                                      uint64_t productLangID,
                                                                      uint64_t after,
                                                                      uint64_t limit) const;
  // Marks the named machine-written fields (all when none are named) reviewed by the user; the
  // number marked. Errors: ErrBadField, "database error: %w".
  errors::Result<uint64_t> MarkReviewed(uint64_t userID, uint64_t productID, uint64_t productShopID,
                                        uint64_t productLangID,
                                        std::span<const std::string> fields) const;

  // The translation service behind TranslateProductDescription, for the others that translate.
  const std::shared_ptr<const translationService::TranslationService>& Translator() const {
    return translator_;
  }

 private:
  // The provenance of a save's fields: a person's, or the machine's for a previewed field whose
  // text is what the memory gives for the source's current text.
  errors::Result<std::vector<textProvenance::Written>> WhoWrote(
      uint64_t userID, uint64_t productID, uint64_t productShopID, uint64_t productLangID,
      const std::map<std::string, std::string>& updates, const Previewed& previewed) const;

  db::Database db_;
  // No deadline of the service's own: the client's time limits bound every call.
  std::shared_ptr<const translationService::TranslationService> translator_;
  langsService::LangService langs_;
  bool allow_active_content_;
};

// The service over the given settings, database and languages, with a translation service of
// its own; the error is the line that New ends the process with.
errors::Result<ProductDescriptionService> NewProductDescriptionService(
    const config::GoogleTranslateConfig& cfg, db::Database db, langsService::LangService langs,
    bool allowActiveContent = false, const config::TranslationLimitsConfig& limits = {});

// The same, ending the process with that line when the credentials file cannot be read or holds
// no usable credentials.
ProductDescriptionService New(const config::GoogleTranslateConfig& cfg, db::Database db,
                              langsService::LangService langs, bool allowActiveContent = false,
                              const config::TranslationLimitsConfig& limits = {});

// True when the text passes the XHTML tokenizer to its end; the empty text does.
bool isValidXHTML(std::string_view text);

}  // namespace productDescriptionService
