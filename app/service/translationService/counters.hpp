#pragma once
// The counters of machine translation: the fields (and their characters) that the memory served
// and that went to Cloud Translation, by caller (`single` for the product endpoints, `job` for
// the translation jobs); the budgets' refusals; and the calls that failed, by reason. Every
// series is made with the first service, so that a scrape shows it at 0 before anything happened.

#include <array>
#include <cstdint>

#include "app/service/translationService/translationService.hpp"
#include "lib/errors/errors.hpp"
#include "lib/metrics/metrics.hpp"

namespace translationService {

struct Served {
  uint64_t memory_fields = 0;
  uint64_t memory_characters = 0;
  uint64_t sent_fields = 0;
  uint64_t sent_characters = 0;
};

class Counters {
 public:
  static const Counters& Get();

  // A translation that Cloud Translation answered, or that needed no call. One refused by a
  // budget or whose call failed is counted there instead (a job tries it again).
  void Count(BudgetMode mode, const Served& served) const;
  // ErrDailyCap, ErrMinuteBudget and ErrAccountBudget; any other error is not a budget's.
  void Refused(const errors::Error& err) const;
  // A failed call, by what gcloud::StatusOf reads off it.
  void CallFailed(const errors::Error& err) const;

 private:
  Counters();

  struct Pair {
    metrics::Counter fields;
    metrics::Counter characters;
  };
  struct ByCaller {
    Pair memory;
    Pair cloud;
  };
  ByCaller single_;
  ByCaller job_;
  metrics::Counter minute_refusals_;
  metrics::Counter daily_cap_refusals_;
  metrics::Counter account_refusals_;
  std::array<metrics::Counter, 5> failures_;  // by the index of its reason in kFailureReasons
};

}  // namespace translationService
