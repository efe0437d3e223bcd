/*
 * Runs a blocking call on its own thread while the caller waits in slices and asks between them
 * whether to go on. Both sides own the shared state, so an abandoned worker can still store its
 * result after the caller has returned.
 */
#include "app/service/translationJobs/call.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace translationJobs {

CallOutcome CallUntil(std::function<errors::Result<FieldsResult>()> call,
                      std::chrono::milliseconds limit, std::chrono::milliseconds check,
                      const std::function<bool()>& keep,
                      const std::shared_ptr<std::atomic<int>>& running) {
  struct State {
    std::mutex mu;
    std::condition_variable done;
    std::optional<errors::Result<FieldsResult>> result;
  };
  auto state = std::make_shared<State>();
  ++*running;
  std::thread worker([state, running, call = std::move(call)] {
    auto result = call();
    {
      std::lock_guard lock(state->mu);
      state->result.emplace(std::move(result));
    }
    state->done.notify_all();
    --*running;
  });
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(state->mu);
  GaveUp gave_up = GaveUp::kNo;
  while (!state->result) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      gave_up = GaveUp::kTimedOut;
      break;
    }
    // With a limit of 1200 ms and a check of 500 ms, the slices are about 500, 500 and 200 ms.
    const auto slice = std::min<std::chrono::steady_clock::duration>(check, deadline - now);
    if (state->done.wait_for(lock, slice, [&] { return state->result.has_value(); })) break;
    // `keep` may be slow, and the worker needs the lock to store its result. One that arrives
    // meanwhile wins over a stop, hence the second look at it below.
    lock.unlock();
    const bool go_on = keep();
    lock.lock();
    if (!go_on && !state->result) {
      gave_up = GaveUp::kStopped;
      break;
    }
  }
  if (gave_up != GaveUp::kNo) {
    lock.unlock();
    worker.detach();
    return {gave_up, std::nullopt};
  }
  CallOutcome out{GaveUp::kNo, std::move(state->result)};
  lock.unlock();
  worker.join();
  return out;
}

}  // namespace translationJobs
