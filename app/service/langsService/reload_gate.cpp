/*
 * Runs one load at a time and hands its result to the callers waiting for it. Arrivals during a
 * load gather in next_; when it ends, Finish answers sharing_, turns next_ into the new sharing_
 * and wakes its first waiter to lead the next load.
 */
#include "app/service/langsService/reload_gate.hpp"

namespace langsService {

errors::Status ReloadGate::Run(const Load& load) {
  {
    std::unique_lock lock(mu_);
    if (running_) {
      auto me = std::make_shared<Waiter>();
      next_.push_back(me);
      lock.unlock();
      me->signal.Wait();
      if (me->result) return *me->result;
      // Chosen to run the load for those who arrived with it.
    } else {
      running_ = true;
    }
  }
  errors::Status result;
  try {
    result = load();
  } catch (...) {
    // Without this, an exception would leave running_ set and the waiters suspended for good.
    Finish(errors::Fail(errors::New("translation load failed")));
    throw;
  }
  Finish(result);
  return result;
}

void ReloadGate::Finish(const errors::Status& result) {
  std::vector<std::shared_ptr<Waiter>> served;
  std::shared_ptr<Waiter> leader;
  {
    std::lock_guard lock(mu_);
    served.swap(sharing_);
    if (next_.empty()) {
      running_ = false;
    } else {
      // running_ stays true through the handover, so a newcomer queues rather than starting a
      // second load. If A, B and C waited, A leads and B and C receive its result.
      sharing_.swap(next_);
      leader = sharing_.front();
      sharing_.erase(sharing_.begin());
    }
  }
  for (auto& w : served) {
    w->result = result;
    w->signal.Notify();
  }
  if (leader) leader->signal.Notify();
}

}  // namespace langsService
