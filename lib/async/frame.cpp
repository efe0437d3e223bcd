#include "lib/async/frame.hpp"

#include <boost/asio/async_result.hpp>

#include "lib/async/async.hpp"
#include "lib/log/log.hpp"

namespace async {
namespace detail {
namespace {
thread_local Frame* current = nullptr;
}  // namespace

__attribute__((noinline)) Frame* Current() noexcept { return current; }
__attribute__((noinline)) void SetCurrent(Frame* frame) noexcept { current = frame; }

void Suspend(Frame& frame, const std::function<void(Resumer)>& start) {
  SetCurrent(nullptr);
  // The request's log context goes with the coroutine, not with the thread it leaves.
  const logging::Context* context = logging::SwapContext(nullptr);
  const auto ex = frame.yield.get_executor();
  boost::asio::async_initiate<boost::asio::yield_context, void()>(
      [&](auto handler) {
        start(Resumer(boost::asio::any_completion_handler<void()>(std::move(handler)), ex));
      },
      frame.yield);
  SetCurrent(&frame);
  logging::SwapContext(context);
}

}  // namespace detail

bool InCoroutine() noexcept { return detail::Current() != nullptr; }

}  // namespace async
