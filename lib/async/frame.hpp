#pragma once
// Internal to lib/async: the coroutine running on this thread and the one way to suspend it.

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/spawn.hpp>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace async::detail {

struct Frame {
  boost::asio::yield_context yield;
};

// Out of line on purpose: a coroutine may resume on another thread, and the compiler must not
// keep a thread-local's address across the stack switch.
Frame* Current() noexcept;
void SetCurrent(Frame* frame) noexcept;

// How many Resumers hold an execution context's executor: whoever destroys a stopped context
// waits for none to be left (see AwaitResumptions). Shared, since a Resumer lets go of the
// executor first, and a context whose run() returned may be gone before it counts itself out.
struct Resumptions : boost::asio::execution_context::service {
  explicit Resumptions(boost::asio::execution_context& ctx) : service(ctx) {}
  static inline boost::asio::execution_context::id id;
  std::shared_ptr<std::atomic<int64_t>> held = std::make_shared<std::atomic<int64_t>>(0);

 private:
  void shutdown() override {}
};

// Resumes a suspended coroutine, on its own executor, whichever thread calls it. Call once.
class Resumer {
 public:
  Resumer(boost::asio::any_completion_handler<void()> handler, boost::asio::any_io_executor ex);
  Resumer(Resumer&& other) noexcept;
  Resumer(const Resumer&) = delete;
  Resumer& operator=(const Resumer&) = delete;
  Resumer& operator=(Resumer&&) = delete;
  ~Resumer() { Release(); }
  void operator()();

 private:
  // Lets the executor go; afterwards this object no longer touches the loop.
  void Release() noexcept;

  boost::asio::any_completion_handler<void()> handler_;
  boost::asio::any_io_executor ex_;  // tracks work: the loop keeps running while it waits
  std::shared_ptr<std::atomic<int64_t>> held_;
};

// Suspends the current coroutine; `start` runs once it is off its stack and must arrange for the
// Resumer to be called. The thread-local current frame is cleared meanwhile, so handlers that the
// loop runs in between never mistake themselves for this coroutine.
void Suspend(Frame& frame, const std::function<void(Resumer)>& start);

}  // namespace async::detail
