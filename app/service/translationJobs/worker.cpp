/*
 * Runs the threads that claim and translate job items. The constructor starts them on one Shared
 * block, and each loops in Serve until stopping is set: take a pool, claim an item through
 * NextClaim, run it with RunItem, or idle for the poll interval when there is nothing to claim.
 * The mutex and condition variable in Shared carry the stop, so an idle thread need not sleep out
 * its interval.
 */
#include "app/service/translationJobs/worker.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>

#include "app/lease/lease.hpp"
#include "app/service/translationJobs/call.hpp"
#include "app/service/translationJobs/item.hpp"
#include "app/service/translationJobs/store.hpp"
#include "lib/log/log.hpp"

namespace translationJobs {

struct Worker::Shared {
  db::Database db;
  std::shared_ptr<const Translator> translator;
  WorkerOptions options;
  std::mutex mu;
  std::condition_variable wake;
  bool stopping = false;
  std::atomic<uint64_t> claims{0};
  // Held by its own shared pointer, handed on with each item, so that the count can outlive this
  // block.
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

  bool Stopping() {
    std::lock_guard lock(mu);
    return stopping;
  }
  // Waits `d` unless stopping first; false when stopping.
  bool Idle(std::chrono::milliseconds d) {
    std::unique_lock lock(mu);
    // The predicate is tested before the first wait too, so a stop set just before it is not
    // missed.
    return !wake.wait_for(lock, d, [&] { return stopping; });
  }
};

namespace {

std::optional<Claim> NextClaim(Worker::Shared& s, sql::Pool& pool, size_t spread) {
  auto jobs = ActiveJobs(pool);
  if (!jobs) return std::nullopt;
  for (const JobHead& job : *jobs) {
    // A new name for each attempt, from a counter the threads share: the first ends in #1, the
    // fourth in #4, whichever threads made them.
    const std::string holder = lease::ThisProcess() + "#" + std::to_string(++s.claims);
    auto claim = ClaimItem(pool, job, holder, s.options.lease, spread);
    if (!claim) continue;
    // No item from this job may mean that its last one has ended, so the job is offered for
    // finishing before the next is tried.
    if (*claim) return std::move(**claim);
    (void)FinishJobIfDone(pool, job.id);
  }
  return std::nullopt;
}

void Serve(const std::shared_ptr<Worker::Shared>& s, bool resumes) {
  std::mt19937_64 random{std::random_device{}()};
  while (!s->Stopping()) {
    auto pool = s->db.Pool();
    if (!pool) {
      s->Idle(s->options.poll);
      continue;
    }
    if (resumes) (void)ResumePaused(**pool, s->options.pause_recheck);
    auto claim = NextClaim(*s, **pool, static_cast<size_t>(random() % 32));
    if (!claim) {
      s->Idle(s->options.poll);
      continue;
    }
    const ItemContext context{
        .pool = **pool,
        .translator = s->translator,
        .options = s->options,
        .stopping = [s] { return s->Stopping(); },
        .calls = s->calls,
        .unit = [&random] { return std::uniform_real_distribution<double>(0.0, 1.0)(random); },
    };
    RunItem(context, *claim);
  }
}

}  // namespace

Worker::Worker(db::Database db, std::shared_ptr<const Translator> translator, WorkerOptions options)
    : shared_(std::make_shared<Shared>()) {
  // These are set before the first thread starts, because the threads read them without the lock.
  shared_->db = std::move(db);
  shared_->translator = std::move(translator);
  shared_->options = options;
  const unsigned n = std::max(1u, options.in_flight);
  for (unsigned i = 0; i < n; ++i) {
    // The first thread alone resumes paused jobs, so an instance does not repeat that query once
    // per thread. An in_flight of 0 still gives one thread, and it is this one.
    threads_.emplace_back([s = shared_, i] { Serve(s, i == 0); });
  }
}

Worker::~Worker() { Stop(); }

void Worker::StopClaiming() {
  {
    std::lock_guard lock(shared_->mu);
    shared_->stopping = true;
  }
  shared_->wake.notify_all();
}

bool Worker::Stop() {
  StopClaiming();
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
  return shared_->calls->load() == 0;
}

}  // namespace translationJobs
