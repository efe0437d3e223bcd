#pragma once
// Whether an administrator has approved an account, in norvo_account_approvals (a table of the
// service's own, so norvo_customers keeps its columns). An account without a row counts as
// awaiting approval: only rows the service wrote can let an account through.

#include <cstdint>

#include "app/db/db.hpp"
#include "lib/errors/errors.hpp"
#include "lib/sql/sql.hpp"

namespace model {
struct UserSession;
}

namespace authService {

class Approvals {
 public:
  explicit Approvals(db::Database db) : db_(std::move(db)) {}

  // The state of a new account; a row already there is left as it is.
  errors::Status Record(uint64_t customer_id, bool approved) const;
  errors::Result<bool> IsApproved(uint64_t customer_id) const;
  // Whether the signed-in account may use the restricted routes: always when approval is not
  // `required`, always for administrators, else when approved.
  errors::Result<bool> MayWork(const model::UserSession& user, bool required) const;

  // Approves the account inside the caller's transaction, recording who did it and when.
  static errors::Status Approve(sql::Querier& tx, uint64_t customer_id, std::optional<uint64_t> by);

 private:
  db::Database db_;
};

}  // namespace authService
