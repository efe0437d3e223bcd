/*
 * Parks a coroutine and lets another thread wake it on its own executor. Suspend hands the start
 * function a Resumer, whose call posts the stored handler back. Each live Resumer is counted per
 * execution context, and AwaitResumptions lets the context's owner wait for that count to reach
 * zero before destroying it.
 */
#include "lib/async/frame.hpp"

#include <boost/asio/async_result.hpp>
#include <thread>
#include <utility>

#include "lib/async/async.hpp"
#include "lib/async/loop.hpp"
#include "lib/log/log.hpp"

namespace async {
namespace detail {
namespace {
thread_local Frame* current = nullptr;
}  // namespace

// Kept out of line because a coroutine may resume on another thread, where an inlined access could
// reuse the old thread's variable address.
__attribute__((noinline)) Frame* Current() noexcept { return current; }
__attribute__((noinline)) void SetCurrent(Frame* frame) noexcept { current = frame; }

Resumer::Resumer(boost::asio::any_completion_handler<void()> handler,
                 boost::asio::any_io_executor ex)
    : handler_(std::move(handler)),
      held_(boost::asio::use_service<Resumptions>(
                boost::asio::query(ex, boost::asio::execution::context))
                .held) {
  held_->fetch_add(1, std::memory_order_relaxed);
  // Tracked work keeps the loop from running out of work while the coroutine is parked.
  ex_ = boost::asio::prefer(std::move(ex), boost::asio::execution::outstanding_work.tracked);
}

// The source's held_ is left null, so its Release does nothing and the count drops once.
Resumer::Resumer(Resumer&& other) noexcept
    : handler_(std::move(other.handler_)),
      ex_(std::move(other.ex_)),
      held_(std::move(other.held_)) {}

void Resumer::operator()() {
  boost::asio::post(ex_, std::move(handler_));
  // post touches the executor until it returns, and the loop may finish meanwhile: the
  // context's owner waits for the count below before destroying it.
  Release();
}

// The executor goes first: once the count reaches zero, the context may be destroyed. The release
// order pairs with the acquire load in AwaitResumptions.
void Resumer::Release() noexcept {
  if (held_ == nullptr) return;
  ex_ = boost::asio::any_io_executor();
  held_->fetch_sub(1, std::memory_order_release);
  held_.reset();
}

void Suspend(Frame& frame, const std::function<void(Resumer)>& start) {
  // This thread goes on to run other handlers, which must not appear to be inside this coroutine.
  SetCurrent(nullptr);
  // The request's log context goes with the coroutine, not with the thread it leaves.
  const logging::Context* context = logging::SwapContext(nullptr);
  const auto ex = frame.yield.get_executor();
  boost::asio::async_initiate<boost::asio::yield_context, void()>(
      [&](auto handler) {
        start(Resumer(boost::asio::any_completion_handler<void()>(std::move(handler)), ex));
      },
      frame.yield);
  // Reached only after resumption, so it sets the variable of whichever thread now runs the
  // coroutine.
  SetCurrent(&frame);
  logging::SwapContext(context);
}

}  // namespace detail

bool InCoroutine() noexcept { return detail::Current() != nullptr; }

// Polls every millisecond; with a zero limit and a nonzero count it returns false without
// sleeping.
bool AwaitResumptions(boost::asio::execution_context& ctx, std::chrono::milliseconds limit) {
  const auto& held = *boost::asio::use_service<detail::Resumptions>(ctx).held;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (held.load(std::memory_order_acquire) != 0) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace async
