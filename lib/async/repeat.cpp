/*
 * Runs the step on its own thread, each result setting the next wait, until a step returns nullopt
 * or the destructor sets the shared stop flag.
 */
#include "lib/async/repeat.hpp"

#include <utility>

namespace async {

Repeat::Repeat(std::chrono::milliseconds first, Step step) : stop_(std::make_shared<Stop>()) {
  thread_ = std::thread([stop = stop_, first, step = std::move(step)] {
    std::optional<std::chrono::milliseconds> wait = first;
    while (wait) {
      {
        std::unique_lock lock(stop->mu);
        // True only when stopping; a plain timeout goes on to the step.
        if (stop->cv.wait_for(lock, *wait, [&] { return stop->stopping; })) return;
      }
      wait = step();
    }
  });
}

Repeat::~Repeat() {
  {
    std::lock_guard lock(stop_->mu);
    stop_->stopping = true;
  }
  stop_->cv.notify_all();
  thread_.join();
}

}  // namespace async
