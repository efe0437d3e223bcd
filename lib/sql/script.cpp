/*
 * Runs a script over a short-lived connection outside the pool, since multi-statement mode is
 * requested at connect time.
 */
#include "lib/sql/conn.hpp"
#include "lib/sql/sql.hpp"

namespace sql {

errors::Status RunScript(const Options& options, std::string_view script) {
  auto conn = Conn::Open(options, CLIENT_MULTI_STATEMENTS);
  if (!conn) return errors::Fail(conn.error());
  auto done = (*conn)->RunText(script);
  if (!done) return errors::Fail(done.error().error);
  return {};
}

}  // namespace sql
