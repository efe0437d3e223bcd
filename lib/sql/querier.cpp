/*
 * Puts timing, failure counting and error logging around the statements that pools and
 * transactions share. Query, QueryRow and Exec each pass a call kind to Timed, which hands the
 * work to the virtual Run and turns an empty single-row read into an error. Each then unwraps its
 * own part of the outcome.
 */
#include <stdexcept>

#include "lib/metrics/metrics.hpp"
#include "lib/sql/sql.hpp"
#include "lib/sql/statement_log.hpp"

namespace sql {

const errors::Error ErrRecordNotFound = errors::New("record not found");
const errors::Error ErrDuplicateEntry = errors::New("duplicate entry");
const errors::Error ErrConnectionLost = errors::New("connection lost");
const errors::Error ErrTxConflict = errors::New("transaction conflict");
const errors::Error ErrLockWaitTimeout = errors::New("lock wait timeout");
const errors::Error ErrPoolTimeout = errors::New("no free connection");

const Value& Row::operator[](std::string_view column) const {
  for (size_t i = 0; i < columns_->size(); ++i) {
    // The comparison is exact, case included, and the first match wins: of two columns both named
    // id, only the left one is reachable by name.
    if ((*columns_)[i] == column) return values_[i];
  }
  throw std::out_of_range(fmt::format("sql: no column {:?} in the result", column));
}

errors::Result<detail::Outcome> Querier::Timed(std::string_view statement,
                                               const std::vector<Value>& args, Call call) {
  static const metrics::Histogram latency = metrics::NewHistogram(
      {"db_statement_duration_seconds", "Time a statement took, waiting for a connection included"});
  static const metrics::Counter failures = metrics::NewCounter(
      {"db_statement_errors_total", "Statements that failed (a single-row read without a row not included)"});
  auto start = std::chrono::steady_clock::now();
  auto out = Run(statement, args, call);
  // On a pool, Run includes reruns and the pauses between them, so a call adds one sample however
  // many attempts it took.
  latency.ObserveSince(start);
  if (!out) failures.Inc();
  // An empty kFirstRow result falls through to be logged as an error, though failures did not
  // count it; an empty kRows result is a success.
  if (out && (call.kind != Kind::kFirstRow || !out->rows.empty())) return out;
  errors::Error err = out ? ErrRecordNotFound : out.error();
  if (LogsErrors()) {
    LogStatementFailure(err.What(), std::chrono::steady_clock::now() - start, 0, statement);
  }
  return errors::Fail(err);
}

errors::Result<Rows> Querier::Query(std::string_view statement, const std::vector<Value>& args,
                                    Rerun rerun, Read read) {
  auto out = Timed(statement, args, {Kind::kRows, rerun, read});
  if (!out) return errors::Fail(out.error());
  return std::move(out->rows);
}

errors::Result<Row> Querier::QueryRow(std::string_view statement, const std::vector<Value>& args,
                                      Rerun rerun, Read read) {
  auto out = Timed(statement, args, {Kind::kFirstRow, rerun, read});
  if (!out) return errors::Fail(out.error());
  // Timed has already turned an empty result into ErrRecordNotFound, so front() has a row here.
  return std::move(out->rows.front());
}

errors::Result<ExecResult> Querier::Exec(std::string_view statement,
                                         const std::vector<Value>& args, Rerun rerun) {
  auto out = Timed(statement, args, {Kind::kExec, rerun});
  if (!out) return errors::Fail(out.error());
  return out->exec;
}

}  // namespace sql
