#pragma once
// The characters sent to Cloud Translation in the current minute and day, shared by every
// instance on the database in one row (norvo_translation_budget), and those of each account's
// single translations in the current hour (norvo_translation_account_budget). A send reserves
// its characters first with one guarded UPDATE, or, when an account's hour counts too, with one
// transaction of guarded UPDATEs, so two instances never both take the last of a budget and a
// refusal reserves nothing anywhere.

#include <cstdint>
#include <string>
#include <vector>

#include "app/db/db.hpp"
#include "app/service/translationService/translationService.hpp"
#include "lib/errors/errors.hpp"

namespace translationService {

class Budget {
 public:
  Budget(db::Database db, uint64_t perMinute, uint64_t perDay, uint64_t perAccountHour = 0)
      : db_(std::move(db)),
        per_minute_(perMinute),
        per_day_(perDay),
        per_account_hour_(perAccountHour) {}

  // Adds the characters to the minute and the day, and for Single with an account (not 0) to
  // the account's hour. Refuses, changing nothing, with ErrDailyCap when the day would pass its
  // cap; for Job with ErrMinuteBudget when the minute already holds characters and would pass its
  // budget; for Single with ErrAccountBudget when the account's hour already holds characters
  // and would pass its budget (a send larger than a whole minute's or hour's budget still goes,
  // alone in it). Each refusal carries the seconds until its budget starts anew (BudgetWait).
  errors::Status Reserve(uint64_t characters, BudgetMode mode, uint64_t accountID = 0) const;
  // Gives back characters reserved for a send that failed, while their minute, day and hour last.
  errors::Status Release(uint64_t characters, uint64_t accountID = 0) const;

  // The characters counted today (the database's date) by every instance: one read by key.
  errors::Result<uint64_t> Today() const;
  uint64_t DailyCap() const { return per_day_; }

 private:
  struct Figures {
    uint64_t day_chars = 0;
    int64_t minute_left = 0;  // seconds until the next minute
    int64_t day_left = 0;     // until the next day
    int64_t hour_left = 0;    // until the next hour
  };
  errors::Result<Figures> Read() const;
  enum class Outcome { kReserved, kSharedRefused, kAccountRefused };
  errors::Error Refusal(uint64_t characters, BudgetMode mode, Outcome outcome) const;
  // The account's hour, then the shared row (`shared`, its guarded UPDATE, with `args`), in one
  // transaction that commits only when both were reserved.
  errors::Result<Outcome> ReserveWithAccount(const std::string& shared,
                                             const std::vector<sql::Value>& args,
                                             int64_t characters, uint64_t accountID) const;

  db::Database db_;
  uint64_t per_minute_;
  uint64_t per_day_;
  uint64_t per_account_hour_;
};

}  // namespace translationService
