/*
 * Moves jobs off the event loops onto fixed sets of threads. Submit suspends the calling coroutine
 * and queues the job together with the means to resume it; a worker runs the job, and Submit
 * reports the outcome once the coroutine is running again. The queue and the stop flag are shared
 * under one mutex. ConfigurePools has to run before the first call to Cpu or Blocking, since each
 * of those pools is built once, from the sizes set at that moment.
 */
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "lib/async/async.hpp"
#include "lib/async/frame.hpp"
#include "lib/log/log.hpp"
#include "lib/metrics/metrics.hpp"

namespace async {

struct Pool::Impl {
  std::string name;
  size_t limit = 0;
  metrics::Histogram latency;  // from the request to the job's end
  metrics::Counter refused;
  std::mutex mu;
  std::condition_variable cv;
  // Move-only, because a queued job owns a Resumer, which cannot be copied.
  std::deque<std::move_only_function<void()>> queue;
  bool stopping = false;
  std::vector<std::thread> threads;

  void Work() {
    for (;;) {
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return stopping || !queue.empty(); });
      // Stopping alone does not end a worker: it leaves only once the queue is empty, so a job
      // already accepted still runs and its coroutine is still resumed.
      if (queue.empty()) return;
      auto job = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      job();
    }
  }
};

namespace {
// Linux applies both per thread. Relative to the thread's current niceness, so a service started
// under `nice` still has its pool threads below its event loops.
void LowerThisThreadsPriority() {
  sched_param param{};
  (void)sched_setscheduler(0, SCHED_BATCH, &param);
  const auto tid = static_cast<id_t>(gettid());
  // -1 is also a real niceness, so only errno tells a failure apart. A niceness of 0 becomes 10,
  // while 12 is held at 19, the lowest priority Linux offers.
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, tid);
  if (errno == 0) (void)setpriority(PRIO_PROCESS, tid, std::min(current + 10, 19));
}
}  // namespace

Pool::Pool(std::string name, unsigned threads, size_t queue_limit, Priority priority)
    : impl_(std::make_unique<Impl>()) {
  impl_->name = std::move(name);
  impl_->limit = queue_limit;
  const metrics::Labels pool = {{"pool", impl_->name}};
  impl_->latency = metrics::NewHistogram(
      {"offload_job_duration_seconds", "Time from handing a job to an offload pool to its end"},
      pool);
  impl_->refused =
      metrics::NewCounter({"offload_refused_total", "Jobs an offload pool refused, its queue full"},
                          pool);
  depth_ = metrics::NewGaugeFunc({"offload_queue_depth", "Jobs waiting in an offload pool"}, pool,
                                 [impl = impl_.get()] {
                                   std::lock_guard lock(impl->mu);
                                   return static_cast<double>(impl->queue.size());
                                 });
  // A request for 0 threads still starts one. The raw pointer stays valid because the destructor
  // joins the threads before impl_ is freed.
  for (unsigned i = 0; i < std::max(1u, threads); ++i) {
    impl_->threads.emplace_back([impl = impl_.get(), priority] {
      if (priority == Priority::kBackground) LowerThisThreadsPriority();
      impl->Work();
    });
  }
}

Pool::~Pool() {
  // The gauge's callback reads the queue through a raw pointer, so it is dropped before the pool
  // is torn down.
  depth_ = {};
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopping = true;
  }
  impl_->cv.notify_all();
  for (auto& t : impl_->threads) t.join();
}

unsigned Pool::Threads() const noexcept { return static_cast<unsigned>(impl_->threads.size()); }
size_t Pool::QueueLimit() const noexcept { return impl_->limit; }
const std::string& Pool::Name() const noexcept { return impl_->name; }

errors::Status Pool::Submit(std::function<void()> job) {
  detail::Frame* frame = detail::Current();
  // Outside a coroutine there is nothing to suspend: the job runs on the caller's thread,
  // bypassing the queue limit and both metrics, and its exception goes straight to the caller.
  if (frame == nullptr) {
    job();
    return {};
  }
  bool full = false;
  std::exception_ptr thrown;
  const auto start = std::chrono::steady_clock::now();
  const logging::Context* context = logging::CurrentContext();
  detail::Suspend(*frame, [&](detail::Resumer resume) {
    std::unique_lock lock(impl_->mu);
    // Only waiting jobs count, not running ones: with a limit of 2 and two jobs queued, a third is
    // refused.
    if (impl_->queue.size() >= impl_->limit || impl_->stopping) {
      full = true;
      lock.unlock();
      resume();
      return;
    }
    // job and thrown are references into the suspended coroutine's stack, valid until resume() is
    // called; the closure must not use them after that.
    impl_->queue.emplace_back([&, context, resume = std::move(resume)]() mutable {
      // Lines the job writes belong to the request that waits for it.
      logging::ScopedContext scoped(context);
      try {
        job();
      } catch (...) {
        // An exception leaving a worker thread would end the process, so it is carried back and
        // rethrown in the coroutine.
        thrown = std::current_exception();
      }
      resume();
    });
    lock.unlock();
    impl_->cv.notify_one();
  });
  if (full) {
    impl_->refused.Inc();
  } else {
    impl_->latency.ObserveSince(start);
  }
  if (thrown) std::rethrow_exception(thrown);
  if (full) return errors::Fail(errors::Errorf("{} pool: queue full", impl_->name));
  return {};
}

namespace {
PoolSizes& Sizes() {
  static PoolSizes sizes;
  return sizes;
}
unsigned CpuThreads() {
  if (Sizes().cpu_threads) return Sizes().cpu_threads;
  const unsigned cores = std::thread::hardware_concurrency();
  // 8 cores give 7 threads; 1 core, or 0 when the count is unknown, gives 1.
  return cores > 1 ? cores - 1 : 1;
}
}  // namespace

void ConfigurePools(PoolSizes sizes) { Sizes() = sizes; }

Pool& Cpu() {
  static Pool pool("cpu", CpuThreads(), Sizes().queue_limit, Pool::Priority::kBackground);
  return pool;
}

Pool& Blocking() {
  static Pool pool("blocking", Sizes().blocking_threads, Sizes().queue_limit);
  return pool;
}

}  // namespace async
