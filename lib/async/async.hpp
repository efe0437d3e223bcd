#pragma once
// Waiting without holding a thread. Code written in plain synchronous shape calls these
// functions; inside a request coroutine (see Spawn) they suspend the coroutine and let its event
// loop serve others, anywhere else (start-up, tests, pool threads) they block the calling thread.
// Nothing here exposes Asio, so callers compile fast.
//
// A coroutine's executor must run its handlers one at a time (an io_context run by one thread,
// or a strand): the waits below start several operations and rely on their handlers not racing.

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "lib/errors/errors.hpp"
#include "lib/metrics/metrics.hpp"

namespace async {

// True while the calling code runs inside a coroutine started by Spawn.
bool InCoroutine() noexcept;

// Readiness of a descriptor, as a mask.
enum Events : int { kReadable = 1, kWritable = 2, kTimedOut = 4 };
// Waits until fd is ready for any of `events` (kReadable | kWritable) or the timeout passes
// (negative: no limit). Returns the events that happened; kTimedOut alone on timeout. The
// descriptor stays owned by the caller.
int WaitFd(int fd, int events, std::chrono::milliseconds timeout);

// Waits on one descriptor over and over, keeping it registered with the reactor of the loop that
// waited last instead of adding and removing it at every wait (WaitFd's two epoll_ctl calls, and
// Asio's own ioctl and re-arm). It registers a duplicate of its own, so the caller may close the
// descriptor before the Watch goes; the registration moves when a wait comes from another loop
// and is dropped when that loop is destroyed. Waits from a strand, or outside a coroutine, take
// WaitFd's path. One wait at a time, and only once the descriptor has answered EAGAIN (as
// Connector/C does): the registration is edge-triggered, so readiness from before is not seen
// again. The descriptor number must name the same socket while it is waited on through it.
class Watch {
 public:
  Watch();
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  int Wait(int fd, int events, std::chrono::milliseconds timeout);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Pauses for the given time.
void Sleep(std::chrono::milliseconds duration);

// A one-shot wake-up for one waiter: Notify may come from any thread, before or during Wait.
class Signal {
 public:
  Signal();
  ~Signal();
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  // True when notified, false when the timeout (negative: none) passed first.
  bool Wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));
  void Notify();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A bounded pool of threads for work that cannot be made asynchronous. Run suspends the calling
// coroutine until the job is done and resumes it on its own loop; outside a coroutine the job
// runs inline on the calling thread (it already may block).
class Pool {
 public:
  // Background pools run their threads with batch scheduling at a lower priority, so that the
  // event loops win a core whenever both want it.
  enum class Priority { kNormal, kBackground };
  Pool(std::string name, unsigned threads, size_t queue_limit,
       Priority priority = Priority::kNormal);
  ~Pool();  // finishes the queued jobs, then joins
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // The job's result; fails (the job never runs) when the queue already holds queue_limit jobs.
  // An exception thrown by the job is rethrown in the caller.
  template <class F>
  auto Run(F&& job) -> errors::Result<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
      if (auto s = Submit([&] { job(); }); !s) return errors::Fail(s.error());
      return {};
    } else {
      std::optional<R> out;
      if (auto s = Submit([&] { out.emplace(job()); }); !s) return errors::Fail(s.error());
      return std::move(*out);
    }
  }

  unsigned Threads() const noexcept;
  size_t QueueLimit() const noexcept;
  const std::string& Name() const noexcept;

 private:
  errors::Status Submit(std::function<void()> job);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  metrics::GaugeFunc depth_;  // its queue's length, read at scrape
};

// Sizes of the process-wide pools; call before the first use of Cpu or Blocking.
struct PoolSizes {
  unsigned cpu_threads = 0;  // 0: cores - 1, at least one (one core stays with the loops)
  unsigned blocking_threads = 16;
  size_t queue_limit = 1024;  // per pool
};
void ConfigurePools(PoolSizes sizes);
// CPU-heavy work (password hashing, large parses), at background priority.
Pool& Cpu();
// Blocking client libraries (SMTP, libcurl).
Pool& Blocking();

// Shorthands for the process-wide pools.
template <class F>
auto OnCpu(F&& job) {
  return Cpu().Run(std::forward<F>(job));
}
template <class F>
auto OnBlocking(F&& job) {
  return Blocking().Run(std::forward<F>(job));
}

}  // namespace async
