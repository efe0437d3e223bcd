#pragma once
// One claimed item from its claim to its end: read the rows, translate the fields the job
// writes, and write them with the item's end in one transaction; or, on a failure, retry later,
// fail it, or pause its job, as the failure's kind asks.

#include <atomic>
#include <functional>
#include <memory>

#include "app/service/translationJobs/store.hpp"
#include "app/service/translationJobs/translator.hpp"
#include "app/service/translationJobs/worker.hpp"
#include "lib/sql/sql.hpp"

namespace translationJobs {

struct ItemContext {
  sql::Pool& pool;
  std::shared_ptr<const Translator> translator;
  const WorkerOptions& options;
  std::function<bool()> stopping;
  std::shared_ptr<std::atomic<int>> calls;  // translation threads still running
  std::function<double()> unit;             // uniform in [0, 1), for the jitter
};

void RunItem(const ItemContext& ctx, const Claim& claim);

// How a failure is kept as an item's reason: "key:" and the catalogue key of a catalogue error
// without arguments, else the error's text.
std::string ReasonOf(const errors::Error& err);

}  // namespace translationJobs
