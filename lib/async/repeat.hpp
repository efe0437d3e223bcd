#pragma once
// A task repeated on a plain thread of its own, for background work whose steps block (a
// connection attempt, a table refresh) and that no request waits on. The thread waits on a
// condition variable between steps, so destroying the object stops it at once and joins it.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace async {

class Repeat {
 public:
  // The wait before the next step, or nullopt to stop.
  using Step = std::function<std::optional<std::chrono::milliseconds>()>;

  // Runs `step` after `first` and then after each wait it returns.
  Repeat(std::chrono::milliseconds first, Step step);
  ~Repeat();
  Repeat(const Repeat&) = delete;
  Repeat& operator=(const Repeat&) = delete;

 private:
  struct Stop {
    std::mutex mu;
    std::condition_variable cv;
    bool stopping = false;
  };
  std::shared_ptr<Stop> stop_;
  std::thread thread_;
};

}  // namespace async
