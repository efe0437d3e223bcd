/*
 * Holds one pooled connection for the length of a transaction; a null conn_ marks it as finished.
 * Statement failures are noted on the way, and Pool::Transact reads those notes to decide whether
 * to run the whole body again.
 */
#include "lib/sql/conn.hpp"
#include "lib/sql/sql.hpp"

namespace sql {

Tx::Tx(std::shared_ptr<Pool> pool, std::unique_ptr<Conn> conn)
    : pool_(std::move(pool)), conn_(std::move(conn)) {}

Tx::Tx(Tx&& other) noexcept = default;

Tx::~Tx() {
  // A moved-from Tx has a null conn_, so only the object now holding the connection rolls back.
  if (conn_) (void)Finish(false);
}

bool Tx::LogsErrors() const noexcept { return pool_ && pool_->LogsErrors(); }

void Tx::Note(const errors::Error& err) {
  if (errors::Is(err, ErrTxConflict)) {
    if (!conflict_) conflict_ = err;
  } else if (errors::Is(err, ErrLockWaitTimeout)) {
    // Unlike conflict_, this does not block later statements, but Transact will not commit once it
    // is set.
    if (!lock_wait_) lock_wait_ = err;
  }
}

errors::Result<detail::Outcome> Tx::Run(std::string_view statement, const std::vector<Value>& args,
                                        Call call) {
  if (!conn_) return errors::Fail(errors::New("sql: transaction already finished"));
  if (conflict_) return errors::Fail(*conflict_);
  auto out = conn_->Run(statement, args, call.kind, call.read);
  if (!out) {
    Note(out.error().error);
    return errors::Fail(out.error().error);
  }
  return std::move(*out);
}

errors::Status Tx::Commit() { return Finish(true); }
errors::Status Tx::Rollback() { return Finish(false); }

errors::Status Tx::Finish(bool commit) {
  if (!conn_) return errors::Fail(errors::New("sql: transaction already finished"));
  // After a conflict the server has already rolled back: a COMMIT would report success.
  if (commit && conflict_) {
    (void)Finish(false);
    return errors::Fail(*conflict_);
  }
  auto done = conn_->RunText(commit ? "COMMIT" : "ROLLBACK");
  // Moving conn_ out finishes the transaction even when COMMIT failed, so Transact sends no
  // ROLLBACK afterwards.
  pool_->Release(std::move(conn_));
  if (!done) {
    if (commit) Note(done.error().error);
    return errors::Fail(done.error().error);
  }
  return {};
}

}  // namespace sql
