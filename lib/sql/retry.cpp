// Running statements and transactions again: after a broken connection where that is safe, and
// after a conflict the server refused (a deadlock victim, or on a Galera cluster a commit that
// lost certification, which the server's own wsrep_retry_autocommit never retries for prepared
// statements).

#include <cctype>
#include <random>

#include "lib/async/async.hpp"
#include "lib/metrics/metrics.hpp"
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

Rerun Effective(std::string_view statement, Rerun rerun) {
  return ReadOnly(statement) ? Rerun::kIdempotent : rerun;
}

// Up to base << run, at random: contenders that collided once rarely collide again.
std::chrono::milliseconds Backoff(std::chrono::milliseconds base, int run) {
  thread_local std::minstd_rand random{std::random_device{}()};
  const int64_t cap = std::max<int64_t>(1, base.count() << std::min(run, 10));
  return std::chrono::milliseconds(std::uniform_int_distribution<int64_t>(cap / 2, cap)(random));
}

}  // namespace

bool Pool::RunAgain(const errors::Error& err, Rerun rerun, int run) {
  static const metrics::Counter reruns = metrics::NewCounter(
      {"db_conflict_reruns_total",
       "Statements and transactions run again after a conflict or a lock wait time-out"});
  const bool may = errors::Is(err, ErrTxConflict) ||
                   (rerun == Rerun::kIdempotent && errors::Is(err, ErrLockWaitTimeout));
  if (!may || run >= options_.conflict_retries) return false;
  reruns_.fetch_add(1, std::memory_order_relaxed);
  reruns.Inc();
  async::Sleep(Backoff(options_.conflict_backoff, run));
  return true;
}

errors::Result<detail::Outcome> Pool::RunOnce(std::string_view statement,
                                              const std::vector<Value>& args, Call call) {
  auto conn = Acquire(false);
  if (!conn) return errors::Fail(conn.error());
  auto out = (*conn)->Run(statement, args, call.kind, call.read);
  Release(std::move(*conn));
  if (out) return std::move(*out);

  const Failure& failure = out.error();
  // Retry only what cannot have run yet, or what does no harm when run twice.
  if (!failure.connection_lost ||
      !(failure.before_execution || Effective(statement, call.rerun) == Rerun::kIdempotent)) {
    return errors::Fail(failure.error);
  }
  conn = Acquire(true);
  if (!conn) return errors::Fail(conn.error());
  out = (*conn)->Run(statement, args, call.kind, call.read);
  Release(std::move(*conn));
  if (!out) return errors::Fail(out.error().error);
  return std::move(*out);
}

errors::Result<detail::Outcome> Pool::Run(std::string_view statement,
                                          const std::vector<Value>& args, Call call) {
  // An autocommit statement refused as a conflict was rolled back whole: running it again is
  // running it once.
  const Rerun rerun = Effective(statement, call.rerun);
  for (int run = 0;; ++run) {
    auto out = RunOnce(statement, args, call);
    if (out || !RunAgain(out.error(), rerun, run)) return out;
  }
}

errors::Status Pool::Transact(const TxBody& body, Rerun rerun) {
  for (int run = 0;; ++run) {
    auto tx = Begin();
    if (!tx) return errors::Fail(tx.error());
    errors::Status done = body(*tx);
    // A conflict the body met counts even when the body went on: the server has rolled back
    // what came before it, so committing now would commit part of the work or none of it.
    std::optional<errors::Error> again = tx->conflict_ ? tx->conflict_ : tx->lock_wait_;
    if (!again && done && !tx->Finished()) {
      done = tx->Commit();
      if (!done) again = done.error();
    } else if (!again && !done) {
      again = done.error();
    }
    if (!tx->Finished()) (void)tx->Rollback();
    if (!again) return done;
    if (!RunAgain(*again, rerun, run)) return done ? errors::Fail(*again) : done;
  }
}

}  // namespace sql
