#pragma once
// The characters sent to Cloud Translation in the current minute and day, shared by every
// instance on the database in one row (norvo_translation_budget). A send reserves its characters
// first with one guarded UPDATE, so two instances never both take the last of a budget.

#include <cstdint>

#include "app/db/db.hpp"
#include "app/service/translationService/translationService.hpp"
#include "lib/errors/errors.hpp"

namespace translationService {

class Budget {
 public:
  Budget(db::Database db, uint64_t perMinute, uint64_t perDay)
      : db_(std::move(db)), per_minute_(perMinute), per_day_(perDay) {}

  // Adds the characters to the minute and the day. Enforce refuses, changing nothing, with
  // ErrDailyCap when the day would pass its cap, else ErrMinuteBudget when the minute already
  // holds characters and would pass its budget (a send larger than a whole minute's budget still
  // goes, alone in its minute).
  errors::Status Reserve(uint64_t characters, BudgetMode mode) const;
  // Gives back characters reserved for a send that failed, while their minute and day last.
  errors::Status Release(uint64_t characters) const;

  // The characters counted today (the database's date) by every instance: one read by key.
  errors::Result<uint64_t> Today() const;
  uint64_t DailyCap() const { return per_day_; }

 private:
  struct Figures {
    uint64_t day_chars = 0;
    int64_t minute_left = 0;  // seconds until the next minute
  };
  errors::Result<Figures> Read() const;
  errors::Error Refusal(uint64_t characters) const;

  db::Database db_;
  uint64_t per_minute_;
  uint64_t per_day_;
};

}  // namespace translationService
