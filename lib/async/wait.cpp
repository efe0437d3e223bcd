// Descriptor readiness and sleeps: poll(2) on a plain thread, the loop's reactor in a coroutine.

#include <poll.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <optional>
#include <thread>

#include "lib/async/async.hpp"
#include "lib/async/frame.hpp"

namespace async {
namespace {

namespace asio = boost::asio;

int PollFd(int fd, int events, std::chrono::milliseconds timeout) {
  pollfd p{fd, 0, 0};
  if (events & kReadable) p.events |= POLLIN;
  if (events & kWritable) p.events |= POLLOUT;
  const int limit = timeout.count() < 0 ? -1 : static_cast<int>(timeout.count());
  int n;
  do {
    n = ::poll(&p, 1, limit);
  } while (n < 0 && errno == EINTR);
  if (n == 0) return kTimedOut;
  if (n < 0) return events;  // let the caller's next call surface the error
  int ready = 0;
  if (p.revents & (POLLIN | POLLHUP | POLLERR)) ready |= kReadable;
  if (p.revents & (POLLOUT | POLLERR)) ready |= kWritable;
  return (ready & events) ? (ready & events) : events;
}

}  // namespace

int WaitFd(int fd, int events, std::chrono::milliseconds timeout) {
  detail::Frame* frame = detail::Current();
  if (frame == nullptr) return PollFd(fd, events, timeout);

  const auto ex = frame->yield.get_executor();
  // The descriptor belongs to the caller: wrapped for this wait only, released, never closed.
  asio::posix::stream_descriptor sd(ex, fd);
  asio::steady_timer timer(ex);
  int result = 0;
  int pending = 0;
  std::optional<detail::Resumer> resume;
  // Every handler runs on the coroutine's executor, one at a time, so plain locals suffice.
  auto finish = [&](int ev) {
    if (result == 0 && ev != 0) {
      result = ev;
      boost::system::error_code ignored;
      sd.cancel(ignored);
      timer.cancel();
    }
    if (--pending == 0) (*resume)();
  };
  detail::Suspend(*frame, [&](detail::Resumer r) {
    resume.emplace(std::move(r));
    // An error other than cancellation counts as ready: the caller's next call reports it.
    auto on = [&](int ev) {
      return [&finish, ev](boost::system::error_code ec) {
        finish(ec == asio::error::operation_aborted ? 0 : ev);
      };
    };
    if (events & kReadable) {
      ++pending;
      sd.async_wait(asio::posix::stream_descriptor::wait_read, on(kReadable));
    }
    if (events & kWritable) {
      ++pending;
      sd.async_wait(asio::posix::stream_descriptor::wait_write, on(kWritable));
    }
    if (timeout.count() >= 0) {
      ++pending;
      timer.expires_after(timeout);
      timer.async_wait(on(kTimedOut));
    }
    if (pending == 0) (*resume)();
  });
  sd.release();
  return result;
}

void Sleep(std::chrono::milliseconds duration) {
  detail::Frame* frame = detail::Current();
  if (frame == nullptr) {
    std::this_thread::sleep_for(duration);
    return;
  }
  asio::steady_timer timer(frame->yield.get_executor(), duration);
  std::optional<detail::Resumer> resume;
  detail::Suspend(*frame, [&](detail::Resumer r) {
    resume.emplace(std::move(r));
    timer.async_wait([&](boost::system::error_code) { (*resume)(); });
  });
}

}  // namespace async
