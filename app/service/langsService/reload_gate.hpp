#pragma once
// Coalesces catalogue loads. A caller is answered by a load that started after it arrived, so it
// sees the tables as they were when it asked; callers that arrive while a load runs share the
// next one, so a flood of reloads costs one load at a time. Waiters are suspended (request
// coroutines) or blocked (plain threads) on a signal, never on a lock.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "lib/async/async.hpp"
#include "lib/errors/errors.hpp"

namespace langsService {

class ReloadGate {
 public:
  using Load = std::function<errors::Status()>;

  // Runs `load`, or waits for the next load that starts and returns its result; a waiter may
  // be chosen to run its own `load` for all who wait with it.
  errors::Status Run(const Load& load);

 private:
  struct Waiter {
    async::Signal signal;
    std::optional<errors::Status> result;  // set before the signal, unless chosen to lead
  };
  void Finish(const errors::Status& result);

  std::mutex mu_;
  bool running_ = false;
  std::vector<std::shared_ptr<Waiter>> sharing_;  // served by the running load
  std::vector<std::shared_ptr<Waiter>> next_;     // arrived while it ran: served by the next
};

}  // namespace langsService
