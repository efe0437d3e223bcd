/*
 * Creates the series of machine translation on the first Get and afterwards only increments them.
 * Count picks its series by budget mode, Refused by the budget error it is given, and CallFailed
 * by the index ReasonOf derives from the error. Budget::Reserve reports its refusals here.
 */
#include "app/service/translationService/counters.hpp"

#include <string_view>

#include "lib/gcloud/translate.hpp"

namespace translationService {
namespace {

// A refusal's status class, else how the call failed; "other" for the rest (bad credentials, a
// reply that is not the method's, a full offload queue). In the order of Reason below.
constexpr std::array<std::string_view, 5> kFailureReasons = {"4xx", "5xx", "timeout", "network",
                                                             "other"};

// The values index both kFailureReasons and failures_, so a new reason needs the same position in
// the names and a larger size for both arrays.
enum Reason : size_t { k4xx, k5xx, kTimeout, kNetwork, kOther };

Reason ReasonOf(const errors::Error& err) {
  const gcloud::CallStatus call = gcloud::StatusOf(err);
  if (call.http_status != 0) {
    // Integer division gives the class: 429 becomes 4, 503 becomes 5, and 302 becomes 3, which
    // counts as other.
    const long status_class = call.http_status / 100;
    return status_class == 4 ? k4xx : status_class == 5 ? k5xx : kOther;
  }
  // Reached only without an HTTP status; a call marked both timed out and network counts as a
  // timeout.
  if (call.timed_out) return kTimeout;
  return call.network ? kNetwork : kOther;
}

metrics::Counter Refusals(std::string_view budget) {
  return metrics::NewCounter(
      {"translation_budget_refusals_total", "Calls to Cloud Translation refused by a budget"},
      {{"budget", budget}});
}

}  // namespace

const Counters& Counters::Get() {
  // Initialised once even when several threads arrive together, so the series are not created
  // twice.
  static const Counters counters;
  return counters;
}

Counters::Counters()
    : minute_refusals_(Refusals("minute")),
      daily_cap_refusals_(Refusals("daily_cap")),
      account_refusals_(Refusals("account_hour")) {
  const metrics::Desc fields{
      "translation_fields_total",
      "Product text fields translated, by caller and whether the memory or Cloud Translation gave "
      "them"};
  const metrics::Desc characters{
      "translation_characters_total",
      "Characters of the translated fields, by caller and whether the memory or Cloud "
      "Translation gave them"};
  // Two callers, two origins and two metrics make eight series here.
  const auto by_caller = [&](std::string_view caller) {
    const auto pair = [&](std::string_view from) {
      return Pair{metrics::NewCounter(fields, {{"caller", caller}, {"from", from}}),
                  metrics::NewCounter(characters, {{"caller", caller}, {"from", from}})};
    };
    return ByCaller{pair("memory"), pair("cloud")};
  };
  single_ = by_caller("single");
  job_ = by_caller("job");
  for (size_t i = 0; i < kFailureReasons.size(); ++i) {
    failures_[i] = metrics::NewCounter(
        {"translation_call_failures_total", "Calls to Cloud Translation that failed, by reason"},
        {{"reason", kFailureReasons[i]}});
  }
}

void Counters::Count(BudgetMode mode, const Served& served) const {
  // Every mode but Single counts as a job.
  const ByCaller& by = mode == BudgetMode::Single ? single_ : job_;
  by.memory.fields.Inc(served.memory_fields);
  by.memory.characters.Inc(served.memory_characters);
  by.cloud.fields.Inc(served.sent_fields);
  by.cloud.characters.Inc(served.sent_characters);
}

// Matches the error that Budget::Refusal wraps. The database error it returns when the figures
// can't be read matches none of the three and counts nothing.
void Counters::Refused(const errors::Error& err) const {
  if (errors::Is(err, ErrDailyCap)) {
    daily_cap_refusals_.Inc();
  } else if (errors::Is(err, ErrMinuteBudget)) {
    minute_refusals_.Inc();
  } else if (errors::Is(err, ErrAccountBudget)) {
    account_refusals_.Inc();
  }
}

void Counters::CallFailed(const errors::Error& err) const { failures_[ReasonOf(err)].Inc(); }

}  // namespace translationService
