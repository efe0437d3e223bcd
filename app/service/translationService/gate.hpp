#pragma once
// A bound on the calls in flight in this process: a caller beyond it waits (a request coroutine
// suspends, a thread blocks) until one ends, in arrival order.

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "lib/async/async.hpp"

namespace translationService {

class Gate {
 public:
  explicit Gate(unsigned limit) : limit_(limit == 0 ? 1 : limit) {}

  // Holds one place until it goes.
  class Pass {
   public:
    explicit Pass(Gate* gate) : gate_(gate) {}
    Pass(Pass&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
    Pass& operator=(Pass&&) = delete;
    ~Pass() {
      if (gate_ != nullptr) gate_->Leave();
    }

   private:
    Gate* gate_;
  };

  Pass Enter();
  size_t InFlight() const;

 private:
  void Leave();

  const size_t limit_;
  mutable std::mutex mu_;
  size_t in_flight_ = 0;
  std::deque<std::shared_ptr<async::Signal>> waiting_;
};

}  // namespace translationService
