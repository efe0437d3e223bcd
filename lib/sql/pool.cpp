#include <utility>

#include "lib/metrics/metrics.hpp"
#include "lib/sql/conn.hpp"
#include "lib/sql/sql.hpp"

namespace sql {

Pool::Pool(Private, Options options) : options_(std::move(options)) {}

Pool::~Pool() = default;

errors::Result<std::shared_ptr<Pool>> Pool::Open(Options options) {
  auto pool = std::make_shared<Pool>(Private{}, std::move(options));
  auto conn = pool->Acquire(true);
  if (!conn) return errors::Fail(conn.error());
  auto version = (*conn)->Run("SELECT VERSION()", {}, Kind::kFirstRow);
  if (!version) {
    pool->Release(std::move(*conn));
    return errors::Fail(version.error().error);
  }
  if (!version->rows.empty()) pool->server_version_ = version->rows.front()[0].Text();
  auto ping = (*conn)->RunText("DO 1");
  pool->Release(std::move(*conn));
  if (!ping) return errors::Fail(ping.error().error);
  return pool;
}

void Pool::SetMaxOpenConns(int64_t n) {
  std::vector<std::unique_ptr<Conn>> doomed;
  {
    std::lock_guard lk(mu_);
    max_open_ = n;
    if (max_open_ > 0 && max_idle_ > max_open_) max_idle_ = max_open_;
    TrimIdleLocked(doomed);
    WakeAllLocked();
  }
}

void Pool::SetMaxIdleConns(int64_t n) {
  std::vector<std::unique_ptr<Conn>> doomed;
  {
    std::lock_guard lk(mu_);
    max_idle_ = (max_open_ > 0 && n > max_open_) ? max_open_ : n;
    TrimIdleLocked(doomed);
    WakeAllLocked();
  }
}

void Pool::SetConnMaxLifetime(std::chrono::nanoseconds d) {
  std::vector<std::unique_ptr<Conn>> doomed;
  {
    std::lock_guard lk(mu_);
    max_lifetime_ = d;
    CloseExpiredIdleLocked(doomed);
    WakeAllLocked();
  }
}

PoolStats Pool::Stats() const {
  std::lock_guard lk(mu_);
  return PoolStats{
      open_,   static_cast<int64_t>(idle_.size()),    waits_,
      opened_, static_cast<int64_t>(waiters_.size()), reruns_.load(std::memory_order_relaxed)};
}

void Pool::TrimIdleLocked(std::vector<std::unique_ptr<Conn>>& out) {
  while (static_cast<int64_t>(idle_.size()) > std::max<int64_t>(max_idle_, 0)) {
    out.push_back(std::move(idle_.front()));
    idle_.pop_front();
    --open_;
  }
}

bool Pool::ExpiredLocked(const Conn& conn) const {
  return max_lifetime_.count() > 0 &&
         std::chrono::steady_clock::now() - conn.Created() >= max_lifetime_;
}

void Pool::CloseExpiredIdleLocked(std::vector<std::unique_ptr<Conn>>& out) {
  for (auto it = idle_.begin(); it != idle_.end();) {
    if (ExpiredLocked(**it)) {
      out.push_back(std::move(*it));
      it = idle_.erase(it);
      --open_;
    } else {
      ++it;
    }
  }
}

void Pool::WakeAllLocked() {
  for (auto& w : waiters_) w->signal.Notify();
  waiters_.clear();
}

void Pool::GrantPlaceLocked() {
  if (waiters_.empty() || (max_open_ > 0 && open_ >= max_open_)) return;
  ++open_;
  waiters_.front()->place = true;
  waiters_.front()->signal.Notify();
  waiters_.pop_front();
}

errors::Result<std::unique_ptr<Conn>> Pool::Acquire(bool fresh) {
  static const metrics::Histogram wait_time = metrics::NewHistogram(
      {"db_pool_wait_duration_seconds",
       "Time statements waited for a free database connection, of those that had to wait"});
  // Connections to close are closed outside the lock: closing talks to the server.
  std::vector<std::unique_ptr<Conn>> doomed;
  std::unique_lock lk(mu_);
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + options_.acquire_timeout;
  bool waited = false;
  struct WaitTimer {
    const bool& waited;
    std::chrono::steady_clock::time_point start;
    ~WaitTimer() {
      if (waited) wait_time.ObserveSince(start);
    }
  } timer{waited, start};
  while (true) {
    CloseExpiredIdleLocked(doomed);
    std::unique_ptr<Conn> conn;
    bool place = false;  // counted in open_ already: open a connection in it
    if (!fresh && !idle_.empty()) {
      conn = std::move(idle_.back());
      idle_.pop_back();
    } else if (fresh && !idle_.empty() && max_open_ > 0 && open_ >= max_open_) {
      // Give an idle connection's place to the new one.
      doomed.push_back(std::move(idle_.front()));
      idle_.pop_front();
      place = true;
    } else if (max_open_ <= 0 || open_ < max_open_) {
      ++open_;
      place = true;
    } else {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        return errors::Fail(errors::Error(
            fmt::format("sql: no free connection within {} s", options_.acquire_timeout.count()),
            ErrPoolTimeout));
      }
      // A waiter woken without a hand-over (a limit changed) keeps its place in front.
      auto waiter = std::make_shared<Waiter>();
      if (waited) {
        waiters_.push_front(waiter);
      } else {
        waiters_.push_back(waiter);
        waited = true;
        ++waits_;
      }
      lk.unlock();
      doomed.clear();
      waiter->signal.Wait(left);
      lk.lock();
      // What was handed over is taken even when the wait timed out meanwhile, so no
      // connection is ever stranded with a waiter that gave up.
      std::erase(waiters_, waiter);
      conn = std::move(waiter->conn);
      place = waiter->place;
      if (!conn && !place) continue;
      if (conn && fresh) {
        doomed.push_back(
            std::exchange(conn, nullptr));  // a retry wants a new session: reuse the place
        place = true;
      }
    }
    if (conn) {
      lk.unlock();
      doomed.clear();
      if (conn->Alive()) return conn;
      conn.reset();  // closed by the server while idle (restart, timeout): replace it
      lk.lock();
      --open_;
      continue;
    }
    ++opened_;
    lk.unlock();
    doomed.clear();
    auto opened = Conn::Open(options_);
    if (!opened) {
      lk.lock();
      --open_;
      GrantPlaceLocked();  // the next waiter tries for itself, and fails as quickly if it must
      return errors::Fail(opened.error());
    }
    return std::move(*opened);
  }
}

void Pool::Release(std::unique_ptr<Conn> conn) {
  std::unique_lock lk(mu_);
  const bool reusable =
      !conn->Broken() && !ExpiredLocked(*conn) && (max_open_ <= 0 || open_ <= max_open_);
  // Handed straight to the longest waiter: a caller that releases and asks again on the same
  // loop would otherwise take it back before the woken waiter runs, every time.
  if (reusable && !waiters_.empty()) {
    waiters_.front()->conn = std::move(conn);
    waiters_.front()->signal.Notify();
    waiters_.pop_front();
    return;
  }
  if (reusable && static_cast<int64_t>(idle_.size()) < max_idle_) {
    idle_.push_back(std::move(conn));
    return;
  }
  --open_;
  GrantPlaceLocked();
  lk.unlock();
  conn.reset();  // closed outside the lock
}

errors::Result<Tx> Pool::Begin() {
  for (bool fresh : {false, true}) {
    auto conn = Acquire(fresh);
    if (!conn) return errors::Fail(conn.error());
    auto started = (*conn)->RunText("START TRANSACTION");
    if (started) return Tx(shared_from_this(), std::move(*conn));
    Release(std::move(*conn));
    // Nothing has run yet, so a lost connection is worth one more try.
    if (!started.error().connection_lost || fresh) return errors::Fail(started.error().error);
  }
  std::unreachable();
}

}  // namespace sql
