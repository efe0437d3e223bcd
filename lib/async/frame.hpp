#pragma once
// Internal to lib/async: the coroutine running on this thread and the one way to suspend it.

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/spawn.hpp>
#include <functional>

namespace async::detail {

struct Frame {
  boost::asio::yield_context yield;
};

// Out of line on purpose: a coroutine may resume on another thread, and the compiler must not
// keep a thread-local's address across the stack switch.
Frame* Current() noexcept;
void SetCurrent(Frame* frame) noexcept;

// Resumes a suspended coroutine, on its own executor, whichever thread calls it. Call once.
class Resumer {
 public:
  Resumer(boost::asio::any_completion_handler<void()> handler, boost::asio::any_io_executor ex)
      : handler_(std::move(handler)),
        ex_(boost::asio::prefer(std::move(ex), boost::asio::execution::outstanding_work.tracked)) {}
  void operator()() { boost::asio::post(ex_, std::move(handler_)); }

 private:
  boost::asio::any_completion_handler<void()> handler_;
  boost::asio::any_io_executor ex_;  // tracks work: the loop keeps running while it waits
};

// Suspends the current coroutine; `start` runs once it is off its stack and must arrange for the
// Resumer to be called. The thread-local current frame is cleared meanwhile, so handlers that the
// loop runs in between never mistake themselves for this coroutine.
void Suspend(Frame& frame, const std::function<void(Resumer)>& start);

}  // namespace async::detail
