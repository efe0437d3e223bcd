// Descriptor readiness and sleeps: poll(2) on a plain thread, the loop's reactor in a coroutine
// (registered for one wait, or kept registered by a Watch).

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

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

// Waits on a descriptor already wrapped for the coroutine's loop; no operation is left on it.
int Await(detail::Frame& frame, asio::posix::stream_descriptor& sd, int events,
          std::chrono::milliseconds timeout) {
  asio::steady_timer timer(sd.get_executor());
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
  detail::Suspend(frame, [&](detail::Resumer r) {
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
  return result;
}

// The Watches registered with one loop's reactor. Created after the reactor, so the loop's
// destruction shuts this service down first and drops their registrations while it still exists.
struct Registry : asio::execution_context::service {
  explicit Registry(asio::execution_context& ctx) : service(ctx) {}
  static inline asio::execution_context::id id;
  struct Shared {
    std::mutex mutex;
    std::unordered_set<Watch::State*> watches;
    bool alive = true;
  };
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();

 private:
  void shutdown() override;
};

}  // namespace

int WaitFd(int fd, int events, std::chrono::milliseconds timeout) {
  detail::Frame* frame = detail::Current();
  if (frame == nullptr) return PollFd(fd, events, timeout);
  // The descriptor belongs to the caller: wrapped for this wait only, released, never closed.
  asio::posix::stream_descriptor sd(frame->yield.get_executor(), fd);
  const int result = Await(*frame, sd, events, timeout);
  sd.release();
  return result;
}

struct Watch::State {
  int fd = -1;   // the caller's descriptor number
  int own = -1;  // its duplicate, the one registered
  asio::io_context* loop = nullptr;
  std::optional<asio::posix::stream_descriptor> sd;
  std::shared_ptr<Registry::Shared> registry;  // written only by the Watch's own calls

  // With registry->mutex held: unregisters (epoll_ctl DEL on a number that is still ours) and
  // closes the duplicate.
  void Drop() {
    if (sd) {
      sd->release();
      sd.reset();
    }
    if (own >= 0) ::close(own);
    own = fd = -1;
    loop = nullptr;
  }

  // From any thread: the registration goes, unless the loop's shutdown already took it.
  void Detach() {
    if (!registry) return;
    const std::shared_ptr<Registry::Shared> reg = registry;
    {
      std::lock_guard lock(reg->mutex);
      if (reg->alive) {
        reg->watches.erase(this);
        Drop();
      }
    }
    registry.reset();
  }
};

namespace {

void Registry::shutdown() {
  std::lock_guard lock(shared->mutex);
  shared->alive = false;
  for (Watch::State* w : shared->watches) w->Drop();
  shared->watches.clear();
}

}  // namespace

Watch::Watch() : state_(std::make_unique<State>()) {}
Watch::~Watch() { state_->Detach(); }

int Watch::Wait(int fd, int events, std::chrono::milliseconds timeout) {
  detail::Frame* frame = detail::Current();
  if (frame == nullptr) return PollFd(fd, events, timeout);
  // A registration kept between waits is edge-triggered: only a loop run by one thread (an
  // io_context's own executor, as every loop here) cannot take an edge between the caller's
  // EAGAIN and the wait below; a strand may share its reactor with other threads.
  const auto ex = frame->yield.get_executor();
  const auto* io = ex.target<asio::io_context::executor_type>();
  if (io == nullptr) return WaitFd(fd, events, timeout);
  asio::io_context* loop = &io->context();
  State& s = *state_;
  bool kept = false;
  if (s.registry) {
    std::lock_guard lock(s.registry->mutex);
    kept = s.registry->alive && s.loop == loop && s.fd == fd;
  }
  if (!kept) {
    s.Detach();
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return WaitFd(fd, events, timeout);
    s.sd.emplace(*io, own);  // creates the loop's reactor before the Registry below
    auto& registry = asio::use_service<Registry>(*loop);
    std::lock_guard lock(registry.shared->mutex);
    registry.shared->watches.insert(&s);
    s.registry = registry.shared;
    s.fd = fd;
    s.own = own;
    s.loop = loop;
  }
  // Only this loop's own destruction could drop the registration, and it runs this coroutine.
  return Await(*frame, *s.sd, events, timeout);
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
