#pragma once
// A pool of MariaDB/MySQL client connections and the statements run through it. Every statement
// is a binary-protocol prepared statement: values travel separately from the SQL text.
//
// Connections always use TCP (even for "localhost"), the utf8mb4 character set, no automatic
// reconnection, and these time limits (Options): connect 5 s, read 10 s, write 10 s, and 10 s of
// waiting for a free connection when all are busy, so a hung server costs a caller well under
// 20 s per step and never an unbounded wait.
//
// Waiting never holds a thread: every call to the server runs through the client library's
// non-blocking API and every wait (for the socket, for a free connection) goes through
// lib/async, so inside a request coroutine it suspends the coroutine and lets its event loop
// serve others, and on a plain thread (start-up, tests) it blocks that thread. No connection
// belongs to a loop: the pool is one process-wide set of connections, so its open and idle
// limits are totals whatever the number of loops, and a connection returned by a coroutine on
// one loop may next serve a coroutine on another (see nonblock.hpp).
//
// Each failed statement (a single-row read that finds nothing included) is written to standard
// output as one entry: the local date and time with the error, then the timing, the row count
// and the statement text with its placeholders. Values are never written.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/async/async.hpp"
#include "lib/errors/errors.hpp"
#include "lib/sql/value.hpp"

namespace sql {

// A single-row read found no row.
extern const errors::Error ErrRecordNotFound;
// The server refused a row because a unique or primary key already holds its value; the
// statement's own error wraps this one.
extern const errors::Error ErrDuplicateEntry;
// The connection broke while the statement ran (server restart, network failure); the
// statement's own error wraps this one.
extern const errors::Error ErrConnectionLost;
// The server rolled the transaction back in favour of a conflicting one (a deadlock, or on a
// Galera cluster a commit that lost certification); running the whole transaction again may
// succeed. The statement's own error wraps this one.
extern const errors::Error ErrTxConflict;
// A row lock was not granted within the server's innodb_lock_wait_timeout; the statement (not
// the transaction) was rolled back. The statement's own error wraps this one.
extern const errors::Error ErrLockWaitTimeout;
// Every connection stayed busy for the whole of Options::acquire_timeout.
extern const errors::Error ErrPoolTimeout;

// What a caller promises about running a statement or a transaction more than once.
// A conflict (ErrTxConflict) rolled the work back whole, so it is always run again; a lock wait
// time-out and a connection lost after the statement was sent are run again only for kIdempotent
// work, where a second run does no harm whatever the first did. A SELECT or SHOW counts as
// idempotent on its own.
enum class Rerun { kOnConflict, kIdempotent };

// How fresh a read must be. On a Galera node (wsrep_on, read when a connection opens) a kCausal
// read first waits until the node has applied every commit made anywhere in the cluster before
// it (wsrep_sync_wait = 1), for the reads that decide access; elsewhere, or with
// Options::causal_reads off, it is an ordinary read.
enum class Read { kLocal, kCausal };

struct Options {
  std::string host = "127.0.0.1";
  unsigned port = 3306;  // 0 is refused at connect time rather than meaning "default"
  std::string user;
  std::string password;
  std::string database;
  std::string charset = "utf8mb4";
  std::chrono::seconds connect_timeout{5};
  std::chrono::seconds read_timeout{10};
  std::chrono::seconds write_timeout{10};
  std::chrono::seconds acquire_timeout{10};  // waiting for a free connection
  // Runs again after a conflict or (idempotent work) a lock wait time-out, each after a random
  // pause of up to conflict_backoff << run, so that the contenders of a hot row spread out.
  int conflict_retries = 5;
  std::chrono::milliseconds conflict_backoff{10};
  bool causal_reads = true;  // Read::kCausal waits on a Galera node
  bool log_errors = true;                    // the statement error log on standard output
};

// Parses "user:password@tcp(host:port)/database?charset=utf8mb4&parseTime=True&loc=Local".
// The user ends at the first ':' and the password at the last '@' before the address, so a
// password may hold ':', '@' and '/'. The database name follows the last '/'.
errors::Result<Options> ParseDSN(std::string_view dsn);

// One result row; columns are reached by position or by name.
class Row {
 public:
  Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<Value> values)
      : columns_(std::move(columns)), values_(std::move(values)) {}

  size_t Size() const noexcept { return values_.size(); }
  const Value& operator[](size_t index) const { return values_.at(index); }
  // Throws std::out_of_range for a column the statement did not select (a programming fault).
  const Value& operator[](std::string_view column) const;
  const std::vector<std::string>& Columns() const noexcept { return *columns_; }

 private:
  std::shared_ptr<const std::vector<std::string>> columns_;
  std::vector<Value> values_;
};

using Rows = std::vector<Row>;

struct ExecResult {
  uint64_t rows_affected = 0;
  uint64_t last_insert_id = 0;
};

struct PoolStats {
  int64_t open = 0;    // connections open or being opened
  int64_t idle = 0;    // of which idle
  int64_t waits = 0;   // statements that had to wait for a connection, in total
  int64_t opened = 0;  // connections ever opened
  int64_t waiting = 0;  // statements waiting for a connection now
  int64_t reruns = 0;   // statements and transactions run again after a conflict or time-out
};

class Conn;
class Pool;

namespace detail {
enum class Kind { kRows, kFirstRow, kExec };
struct Call {
  Kind kind = Kind::kRows;
  Rerun rerun = Rerun::kOnConflict;
  Read read = Read::kLocal;
};
struct Outcome {
  Rows rows;
  ExecResult exec;
};
}  // namespace detail

// The statements that both a pool and a transaction run.
class Querier {
 public:
  virtual ~Querier() = default;

  // `rerun` matters only on a pool: inside a transaction a statement never runs again alone.
  errors::Result<Rows> Query(std::string_view statement, const std::vector<Value>& args = {},
                             Rerun rerun = Rerun::kOnConflict, Read read = Read::kLocal);
  // The first row; ErrRecordNotFound when there is none.
  errors::Result<Row> QueryRow(std::string_view statement, const std::vector<Value>& args = {},
                               Rerun rerun = Rerun::kOnConflict, Read read = Read::kLocal);
  errors::Result<ExecResult> Exec(std::string_view statement, const std::vector<Value>& args = {},
                                  Rerun rerun = Rerun::kOnConflict);

 protected:
  using Kind = detail::Kind;
  using Call = detail::Call;
  using Outcome = detail::Outcome;
  // Runs the statement; the public forms above time it and write the error log.
  virtual errors::Result<Outcome> Run(std::string_view statement, const std::vector<Value>& args,
                                      Call call) = 0;
  virtual bool LogsErrors() const noexcept = 0;

 private:
  errors::Result<Outcome> Timed(std::string_view statement, const std::vector<Value>& args,
                                Call call);
};

// A transaction on one connection of the pool. Rolled back when destroyed unfinished.
// Statements inside a transaction are never retried on their own: Pool::Transact runs the whole
// transaction again. Once the server has rolled it back for a conflict, every later statement
// fails with that conflict (the server would run them outside any transaction).
class Tx : public Querier {
 public:
  Tx(Tx&&) noexcept;
  Tx& operator=(Tx&&) = delete;
  ~Tx() override;

  errors::Status Commit();
  errors::Status Rollback();
  bool Finished() const noexcept { return !conn_; }

 protected:
  errors::Result<Outcome> Run(std::string_view statement, const std::vector<Value>& args,
                              Call call) override;
  bool LogsErrors() const noexcept override;

 private:
  friend class Pool;
  Tx(std::shared_ptr<Pool> pool, std::unique_ptr<Conn> conn);
  errors::Status Finish(bool commit);
  // Records a failure that calls for running the whole transaction again.
  void Note(const errors::Error& err);

  std::shared_ptr<Pool> pool_;
  std::unique_ptr<Conn> conn_;
  std::optional<errors::Error> conflict_;   // the server rolled the transaction back
  std::optional<errors::Error> lock_wait_;  // a statement timed out waiting for a lock
};

// The body of a transaction: it may run several times, so it does nothing outside the database
// (no mail, no outside calls, no changes to memory that outlive a run) and starts from scratch
// each time.
using TxBody = std::function<errors::Status(Tx&)>;

// Safe for concurrent use. Connections are opened on demand up to the open limit; while all are
// busy a statement waits for one to be returned, in arrival order (a queue of waiters, each woken
// to look again), for at most acquire_timeout. A connection found broken is closed and replaced.
// A statement that fails before it reaches the server (during prepare, or on a connection that
// broke while idle) is run once more on a fresh connection; idempotent work (a SELECT, or work so
// marked) that loses its connection while running is retried once too; any other statement that
// may already have run never is. A statement refused as a conflict runs again as Rerun says.
class Pool : public Querier, public std::enable_shared_from_this<Pool> {
 public:
  // Connects once, asks the server for its version and pings it; the connection stays idle.
  static errors::Result<std::shared_ptr<Pool>> Open(Options options);
  ~Pool() override;

  // Limits as in the usual pool conventions: open <= 0 means unlimited, idle <= 0 keeps none
  // idle, lifetime <= 0 keeps connections forever. The idle limit never exceeds the open limit.
  void SetMaxOpenConns(int64_t n);
  void SetMaxIdleConns(int64_t n);
  void SetConnMaxLifetime(std::chrono::nanoseconds d);

  errors::Result<Tx> Begin();
  // Runs `body` in a transaction and commits it unless the body finished the transaction
  // itself. When the server refused it as a conflict (at any statement or at the commit), or for
  // kIdempotent work a statement's lock wait timed out, it is rolled back and the body runs again
  // from its start, at most Options::conflict_retries more times. The body's own error is
  // returned as it is, after a rollback.
  errors::Status Transact(const TxBody& body, Rerun rerun = Rerun::kOnConflict);
  PoolStats Stats() const;
  const std::string& ServerVersion() const noexcept { return server_version_; }

 protected:
  errors::Result<Outcome> Run(std::string_view statement, const std::vector<Value>& args,
                              Call call) override;
  bool LogsErrors() const noexcept override { return options_.log_errors; }

 private:
  friend class Tx;
  struct Private {};

 public:
  Pool(Private, Options options);

 private:
  // A connection from the idle list (checked to be alive) or a newly opened one; `fresh` skips
  // the idle list so that a retry never lands on another stale connection.
  errors::Result<std::unique_ptr<Conn>> Acquire(bool fresh);
  void Release(std::unique_ptr<Conn> conn);
  // Both move the connections to close into `out`, to be closed once the lock is released.
  void CloseExpiredIdleLocked(std::vector<std::unique_ptr<Conn>>& out);
  void TrimIdleLocked(std::vector<std::unique_ptr<Conn>>& out);
  bool ExpiredLocked(const Conn& conn) const;
  // One run of a statement: on a pooled connection, and once more on a fresh one when the
  // connection broke where a second run is safe.
  errors::Result<Outcome> RunOnce(std::string_view statement, const std::vector<Value>& args,
                                  Call call);
  // Whether a failure of work marked `rerun` calls for running it again after `run` runs (the
  // first is 0); when it does, pauses first and counts it.
  bool RunAgain(const errors::Error& err, Rerun rerun, int run);

  const Options options_;
  std::string server_version_;

  // A statement waiting for a connection: woken with a connection handed over, with a place
  // under the open limit to open one in, or with neither (a limit changed) to look again.
  struct Waiter {
    async::Signal signal;
    std::unique_ptr<Conn> conn;
    bool place = false;
  };
  void WakeAllLocked();
  // Gives a place under the open limit, if there is one, to the longest waiter.
  void GrantPlaceLocked();

  mutable std::mutex mu_;
  std::deque<std::unique_ptr<Conn>> idle_;
  std::deque<std::shared_ptr<Waiter>> waiters_;  // in arrival order
  int64_t open_ = 0;
  int64_t max_open_ = 0;
  int64_t max_idle_ = 2;
  std::chrono::nanoseconds max_lifetime_{0};
  int64_t waits_ = 0;
  int64_t opened_ = 0;
  std::atomic<int64_t> reruns_{0};
};

// Initialises the client library once; later calls do nothing. Opening a connection calls it
// too, so the process's first connection attempt (db::Init in main, before any request thread)
// already covers it; call it earlier where threads may open connections first.
void InitLibrary();

// Runs a trusted script of several statements (a schema file, test fixtures) on a connection of
// its own, with multi-statement mode on. Never for text that holds outside input.
errors::Status RunScript(const Options& options, std::string_view script);

}  // namespace sql
