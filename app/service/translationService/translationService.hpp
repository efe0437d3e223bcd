#pragma once
// Machine translation of a product's texts field by field, shared by the single translation and
// the translation jobs: each chosen field is taken from the translation memory when an entry
// rebuilds against its source, the rest go to Cloud Translation in one call (cleaned, wrapped
// and rebuilt as a whole-product translation does), within the process's requests in flight and
// the characters per minute and per day that every instance on the database shares.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "app/config/config.hpp"
#include "app/db/db.hpp"
#include "app/model/language.hpp"
#include "app/model/product_description.hpp"
#include "app/service/translationService/memory.hpp"
#include "lib/errors/errors.hpp"
#include "lib/gcloud/translate.hpp"

namespace translationService {

// Single: the single translation of the product endpoints, which a user waits for; the
// characters count toward the minute without being held back by it, a call that would pass the
// daily cap fails with ErrDailyCap, and one that would pass its account's budget of the hour with
// ErrAccountBudget. Job: a translation job's call, held to the daily cap (ErrDailyCap) and the
// minute's budget (ErrMinuteBudget).
enum class BudgetMode { Single, Job };

// The day's cap of characters is reached: nothing was sent; try again the next day (the
// database's date; BudgetWait(err) seconds) or once the cap is raised.
extern const errors::Error ErrDailyCap;
// The minute's characters are spent: nothing was sent; try again after BudgetWait(err).
extern const errors::Error ErrMinuteBudget;
// The account's characters of this hour are spent: nothing was sent; try again after
// BudgetWait(err) (the next hour).
extern const errors::Error ErrAccountBudget;
// The seconds until the refusing budget starts anew (at least 1).
int BudgetWait(const errors::Error& err);

// "Characters" are code points of the cleaned request text, wrappers and line feeds included;
// a field from the memory counts what its part of the request would have.
struct FieldsResult {
  std::map<std::string, std::string> texts;  // field -> rebuilt text, for every chosen field
  uint64_t charactersSent = 0;
  uint64_t charactersFromMemory = 0;
};

struct Estimate {
  uint64_t characters = 0;  // what TranslateFields would send now
  uint64_t charactersFromMemory = 0;
};

// The limits of the calls to Cloud Translation (settings TRANSLATE_MAX_IN_FLIGHT,
// TRANSLATE_CHARS_PER_MINUTE, TRANSLATE_DAILY_CHAR_CAP, TRANSLATE_ACCOUNT_CHARS_PER_HOUR); 0 for
// a budget means none.
struct Limits {
  unsigned max_in_flight = 8;
  uint64_t chars_per_minute = 0;
  uint64_t daily_cap = 0;
  uint64_t account_chars_per_hour = 0;
};

class TranslationService {
 public:
  TranslationService(const db::Database& db,
                     std::shared_ptr<const gcloud::TranslationClient> client, std::string projectID,
                     Limits limits);
  ~TranslationService();
  TranslationService(const TranslationService&) = delete;
  TranslationService& operator=(const TranslationService&) = delete;

  // The chosen fields (names of model::kUpdatableProductFields, any order, repeats ignored) of
  // `source` translated into `target`; source.LangID names the source language. Fields not
  // named are not touched. Errors: ErrBadField (a name that is not an updatable field),
  // ErrInvalidXHTML (a chosen source text not well-formed; nothing sent), ErrAIBadOutput (wrapped;
  // a chosen source text holding an element named like a wrapper; nothing sent), "database
  // error: %w" (the memory or the budget), ErrDailyCap, ErrMinuteBudget (Job) and
  // ErrAccountBudget (Single, for `accountID`; 0: none) with nothing sent, the client's error
  // unchanged (gcloud::StatusOf reads its status or time-out; also written to standard output),
  // ErrAIBadOutput when the reply cannot be turned back into every sent field. A field that was
  // translated is kept in the memory even when another one failed.
  errors::Result<FieldsResult> TranslateFields(const model::ProductDescription& source,
                                               std::span<const std::string> fields,
                                               const model::Language& target, BudgetMode mode,
                                               uint64_t accountID = 0) const;

  // What TranslateFields would send now; nothing is sent or reserved. The same errors as far as
  // the memory.
  errors::Result<Estimate> EstimateFields(const model::ProductDescription& source,
                                          std::span<const std::string> fields,
                                          const model::Language& target) const;

  // The chosen fields' texts as the memory gives them for the source's current texts (what the
  // service translated from them, rebuilt against them); fields without a usable entry are left
  // out. Nothing is sent. The errors of EstimateFields.
  errors::Result<std::map<std::string, std::string>> Remembered(
      const model::ProductDescription& source, std::span<const std::string> fields,
      const model::Language& target) const;

  // Removes every memory entry into the target language; the number removed. `also` runs in the
  // same transaction (see Memory::Clear).
  errors::Result<uint64_t> ClearMemory(uint64_t targetLangID,
                                       const Memory::AlsoInClear& also = {}) const;

  // The characters counted today (the database's date) by every instance on the database, and
  // the daily cap they are held to (0: none), for the metrics.
  errors::Result<uint64_t> CharactersToday() const;
  uint64_t DailyCap() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The limits of the settings; a value of 0 or below keeps the default (in flight) or means none.
Limits LimitsFrom(const config::TranslationLimitsConfig& cfg);

// The service over the credentials file and address of the settings; the error is the line that
// start-up ends the process with when the file cannot be read or holds no usable credentials.
errors::Result<std::shared_ptr<const TranslationService>> NewTranslationService(
    const config::GoogleTranslateConfig& cfg, const config::TranslationLimitsConfig& limits,
    const db::Database& db);

}  // namespace translationService
