/*
 * Implements a flag that is set once and wakes whoever waits for it. A plain thread blocks on the
 * condition variable, while a coroutine parks its Resumer in the shared state. Notify and the
 * timer compete for that Resumer, and the one that takes it out under the mutex resumes the
 * coroutine. Nothing resets the flag, so later waits return true at once.
 */
#include <boost/asio/steady_timer.hpp>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "lib/async/async.hpp"
#include "lib/async/frame.hpp"

namespace async {

struct Signal::State {
  std::mutex mu;
  std::condition_variable cv;
  bool notified = false;
  std::optional<detail::Resumer> waiter;  // a suspended coroutine, taken by whoever wakes it
  bool woken_by_notify = false;
  std::optional<boost::asio::steady_timer> timer;  // touched only on the waiter's executor
};

Signal::Signal() : state_(std::make_shared<State>()) {}
Signal::~Signal() = default;

bool Signal::Wait(std::chrono::milliseconds timeout) {
  State& s = *state_;
  detail::Frame* frame = detail::Current();
  std::unique_lock lock(s.mu);
  if (s.notified) return true;
  if (frame == nullptr) {
    if (timeout.count() < 0) {
      s.cv.wait(lock, [&] { return s.notified; });
      return true;
    }
    return s.cv.wait_for(lock, timeout, [&] { return s.notified; });
  }
  lock.unlock();
  detail::Suspend(*frame, [&](detail::Resumer r) {
    std::unique_lock inner(s.mu);
    // Notify may have run after the first check released the mutex, when there was no waiter to
    // wake; without this second look the coroutine could sleep through it.
    if (s.notified) {
      s.woken_by_notify = true;
      inner.unlock();
      r();
      return;
    }
    s.waiter.emplace(std::move(r));
    if (timeout.count() < 0) return;
    s.timer.emplace(frame->yield.get_executor(), timeout);
    // The handler keeps the state alive, since the timer may fire after the wait ended.
    s.timer->async_wait([state = state_](boost::system::error_code ec) {
      if (ec) return;
      std::unique_lock l(state->mu);
      if (!state->waiter) return;
      auto w = std::move(*state->waiter);
      state->waiter.reset();
      l.unlock();
      w();
    });
  });
  if (s.timer) s.timer->cancel();
  std::lock_guard relock(s.mu);
  // Tells who woke the coroutine: if the timer won and Notify came just afterwards, the result is
  // still false.
  return s.woken_by_notify;
}

void Signal::Notify() {
  std::unique_lock lock(state_->mu);
  state_->notified = true;
  state_->cv.notify_all();
  if (!state_->waiter) return;
  state_->woken_by_notify = true;
  auto w = std::move(*state_->waiter);
  state_->waiter.reset();
  lock.unlock();
  w();
}

}  // namespace async
