#pragma once
// What a job does with a failed translation of one product: try again later (Cloud Translation
// refused for load, failed on its side or did not answer in time), fail the product at once (its
// texts cannot be translated as they are), or pause the job (the day's budget is spent).

#include <chrono>
#include <optional>

#include "lib/errors/errors.hpp"

namespace translationJobs {

// A call that the job gave up waiting for.
extern const errors::Error ErrCallTimedOut;

enum class Outcome {
  kRetry,  // again after a back-off, up to the attempt limit
  kFail,   // the item fails now with its reason
  kPause,  // the job pauses ("daily_cap"); the item is not charged an attempt
  kWait,   // the item waits a little and is not charged an attempt
};

Outcome Classify(const errors::Error& err);

// The wait before attempt `failures` + 1: exponential from `base`, capped at `cap`, then drawn
// uniformly from its upper half (`unit` in [0, 1)) so that workers that failed together spread.
std::chrono::milliseconds Backoff(unsigned failures, std::chrono::milliseconds base,
                                  std::chrono::milliseconds cap, double unit);

}  // namespace translationJobs
