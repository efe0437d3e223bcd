#include "app/service/translationJobs/retry.hpp"

#include <algorithm>

#include "app/service/translationService/translationService.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/gcloud/translate.hpp"

namespace translationJobs {

const errors::Error ErrCallTimedOut = errors::New("the translation call timed out");

Outcome Classify(const errors::Error& err) {
  namespace re = responseErrors;
  // Nothing was sent: the budgets decide when to try again.
  if (errors::Is(err, translationService::ErrDailyCap)) return Outcome::kPause;
  if (errors::Is(err, translationService::ErrMinuteBudget)) return Outcome::kWait;
  // The source's texts or the reply's structure: the same call would fail the same way.
  if (errors::Is(err, re::ErrAIBadOutput)) return Outcome::kFail;
  // Without usable credentials no attempt can succeed until someone configures them.
  if (errors::Is(err, re::ErrTranslationNotConfigured)) return Outcome::kFail;
  // Any other refusal of the service's own (a text not well-formed, a save's checks): the
  // texts, not the moment.
  if (const re::CatalogueEntry* entry = re::Match(err); entry && entry->status < 500) {
    return Outcome::kFail;
  }
  if (errors::Is(err, ErrCallTimedOut)) return Outcome::kRetry;
  const gcloud::CallStatus call = gcloud::StatusOf(err);
  if (call.timed_out) return Outcome::kRetry;
  if (call.http_status != 0) {
    const long s = call.http_status;
    if (s == 429 || s == 408 || s >= 500) return Outcome::kRetry;
    return Outcome::kFail;  // a request Google refuses as such (400, 403, 404)
  }
  // Broken connections and the database: passing faults, and the attempt limit bounds them.
  return Outcome::kRetry;
}

std::chrono::milliseconds Backoff(unsigned failures, std::chrono::milliseconds base,
                                  std::chrono::milliseconds cap, double unit) {
  std::chrono::milliseconds wait = base;
  for (unsigned i = 1; i < failures && wait < cap; ++i) wait *= 2;
  wait = std::min(wait, cap);
  unit = std::clamp(unit, 0.0, 1.0);
  const auto half = wait.count() / 2;
  return std::chrono::milliseconds(half + static_cast<int64_t>(unit * static_cast<double>(half)));
}

}  // namespace translationJobs
