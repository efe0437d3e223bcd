/*
 * Runs statements on one connection held for the length of a transaction. Commit, Rollback and the
 * destructor all end in Finish; it and Run refuse to work once the connection is gone.
 */
#include "lib/sql/conn.hpp"
#include "lib/sql/sql.hpp"

namespace sql {

Tx::Tx(std::shared_ptr<Pool> pool, std::unique_ptr<Conn> conn)
    : pool_(std::move(pool)), conn_(std::move(conn)) {}

Tx::Tx(Tx&& other) noexcept = default;

Tx::~Tx() {
  // A moved-from transaction holds no connection, so only the object that still owns one rolls
  // back here.
  if (conn_) (void)Finish(false);
}

bool Tx::LogsErrors() const noexcept { return pool_ && pool_->LogsErrors(); }

errors::Result<detail::Outcome> Tx::Run(std::string_view statement, const std::vector<Value>& args,
                                        Kind kind) {
  if (!conn_) return errors::Fail(errors::New("sql: transaction already finished"));
  auto out = conn_->Run(statement, args, kind);
  if (!out) return errors::Fail(out.error().error);
  return std::move(*out);
}

errors::Status Tx::Commit() { return Finish(true); }
errors::Status Tx::Rollback() { return Finish(false); }

errors::Status Tx::Finish(bool commit) {
  if (!conn_) return errors::Fail(errors::New("sql: transaction already finished"));
  auto done = conn_->RunText(commit ? "COMMIT" : "ROLLBACK");
  // The connection goes back to the pool even when the command failed.
  pool_->Release(std::move(conn_));
  if (!done) return errors::Fail(done.error().error);
  return {};
}

}  // namespace sql
