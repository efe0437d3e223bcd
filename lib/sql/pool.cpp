#include <cctype>
#include <utility>

#include "lib/sql/conn.hpp"
#include "lib/sql/sql.hpp"

namespace sql {
namespace {

// A statement that only reads may run twice without harm. Only the leading keyword is looked
// at, after blanks, comments and opening parentheses.
bool ReadOnly(std::string_view statement) {
  size_t i = 0;
  while (i < statement.size()) {
    unsigned char ch = static_cast<unsigned char>(statement[i]);
    if (std::isspace(ch) || ch == '(') {
      ++i;
    } else if (statement.substr(i, 2) == "/*") {
      size_t end = statement.find("*/", i + 2);
      if (end == std::string_view::npos) return false;
      i = end + 2;
    } else {
      break;
    }
  }
  std::string word;
  for (; i < statement.size() && std::isalpha(static_cast<unsigned char>(statement[i])); ++i) {
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(statement[i])));
  }
  return word == "SELECT" || word == "SHOW";
}

}  // namespace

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
  }
  cv_.notify_all();
}

void Pool::SetMaxIdleConns(int64_t n) {
  std::vector<std::unique_ptr<Conn>> doomed;
  {
    std::lock_guard lk(mu_);
    max_idle_ = (max_open_ > 0 && n > max_open_) ? max_open_ : n;
    TrimIdleLocked(doomed);
  }
  cv_.notify_all();
}

void Pool::SetConnMaxLifetime(std::chrono::nanoseconds d) {
  std::vector<std::unique_ptr<Conn>> doomed;
  {
    std::lock_guard lk(mu_);
    max_lifetime_ = d;
    CloseExpiredIdleLocked(doomed);
  }
  cv_.notify_all();
}

PoolStats Pool::Stats() const {
  std::lock_guard lk(mu_);
  return PoolStats{open_, static_cast<int64_t>(idle_.size()), waits_, opened_};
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

errors::Result<std::unique_ptr<Conn>> Pool::Acquire(bool fresh) {
  // Connections to close are closed outside the lock: closing talks to the server.
  std::vector<std::unique_ptr<Conn>> doomed;
  std::unique_lock lk(mu_);
  bool waited = false;
  while (true) {
    CloseExpiredIdleLocked(doomed);
    if (!fresh && !idle_.empty()) {
      std::unique_ptr<Conn> conn = std::move(idle_.back());
      idle_.pop_back();
      lk.unlock();
      doomed.clear();
      if (conn->Alive()) return conn;
      conn.reset();  // closed by the server while idle (restart, timeout): replace it
      lk.lock();
      --open_;
      continue;
    }
    if (fresh && !idle_.empty() && max_open_ > 0 && open_ >= max_open_) {
      // Give an idle connection's place to the new one.
      doomed.push_back(std::move(idle_.front()));
      idle_.pop_front();
      --open_;
    }
    if (max_open_ <= 0 || open_ < max_open_) {
      ++open_;
      ++opened_;
      lk.unlock();
      doomed.clear();
      auto conn = Conn::Open(options_);
      if (!conn) {
        lk.lock();
        --open_;
        lk.unlock();
        cv_.notify_one();
        return errors::Fail(conn.error());
      }
      return std::move(*conn);
    }
    if (!waited) {
      waited = true;
      ++waits_;
    }
    cv_.wait(lk);
  }
}

void Pool::Release(std::unique_ptr<Conn> conn) {
  {
    std::lock_guard lk(mu_);
    bool keep = !conn->Broken() && !ExpiredLocked(*conn) &&
                static_cast<int64_t>(idle_.size()) < max_idle_ &&
                (max_open_ <= 0 || open_ <= max_open_);
    if (keep) {
      idle_.push_back(std::move(conn));
    } else {
      --open_;
    }
  }
  cv_.notify_one();
  conn.reset();
}

errors::Result<detail::Outcome> Pool::Run(std::string_view statement,
                                          const std::vector<Value>& args, Kind kind) {
  auto conn = Acquire(false);
  if (!conn) return errors::Fail(conn.error());
  auto out = (*conn)->Run(statement, args, kind);
  Release(std::move(*conn));
  if (out) return std::move(*out);

  const Failure& failure = out.error();
  // Retry only what cannot have run yet, or what does no harm when run twice.
  if (!failure.connection_lost || !(failure.before_execution || ReadOnly(statement))) {
    return errors::Fail(failure.error);
  }
  conn = Acquire(true);
  if (!conn) return errors::Fail(conn.error());
  out = (*conn)->Run(statement, args, kind);
  Release(std::move(*conn));
  if (!out) return errors::Fail(out.error().error);
  return std::move(*out);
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
