#pragma once
// A blocking call that its caller may stop waiting for: the call runs on a thread of its own, and
// the caller waits until it returns, its time limit passes or `keep` turns false. A call given up
// on runs to its end on that thread and its result is dropped; `running` counts such threads so
// that the process can tell whether any is left at its end.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/service/translationJobs/translator.hpp"

namespace translationJobs {

enum class GaveUp { kNo, kTimedOut, kStopped };

struct CallOutcome {
  GaveUp gave_up = GaveUp::kNo;
  std::optional<errors::Result<FieldsResult>> result;  // set when kNo
};

// `keep` is asked about every `check`.
CallOutcome CallUntil(std::function<errors::Result<FieldsResult>()> call,
                      std::chrono::milliseconds limit, std::chrono::milliseconds check,
                      const std::function<bool()>& keep,
                      const std::shared_ptr<std::atomic<int>>& running);

}  // namespace translationJobs
