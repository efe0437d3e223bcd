/*
 * Stores and reads one approval row per account. Record and Approve can run in either order:
 * Record never overwrites a row, and Approve creates a missing one or updates the one it finds.
 */
#include "app/service/authService/approvals.hpp"

#include "app/model/customer.hpp"

namespace authService {

// An existing row is not an error, so success does not tell whether this call stored anything.
errors::Status Approvals::Record(uint64_t customer_id, bool approved) const {
  auto done = db_.Exec(
      "INSERT IGNORE INTO `norvo_account_approvals` (`customer_id`, `approved`, `created_at`) "
      "VALUES (?, ?, ?)",
      {customer_id, approved, sql::Now()});
  if (!done) return errors::Fail(done.error());
  return {};
}

errors::Result<bool> Approvals::IsApproved(uint64_t customer_id) const {
  auto rows = db_.Query("SELECT `approved` FROM `norvo_account_approvals` WHERE `customer_id` = ?",
                        {customer_id});
  if (!rows) return errors::Fail(rows.error());
  return !rows->empty() && (*rows)[0][0].Bool();
}

errors::Result<bool> Approvals::MayWork(const model::UserSession& user, bool required) const {
  if (!required || user.Role == model::kRoleAdmin) return true;
  return IsApproved(user.UserID);
}

errors::Status Approvals::Approve(sql::Querier& tx, uint64_t customer_id,
                                  std::optional<uint64_t> by) {
  const sql::Time now = sql::Now();
  sql::Value who = by ? sql::Value(*by) : sql::Value(nullptr);
  // The update list leaves out created_at: a row recorded on Monday and approved on Wednesday
  // keeps Monday there. Approving again replaces the earlier time and decider.
  auto done = tx.Exec(
      "INSERT INTO `norvo_account_approvals` (`customer_id`, `approved`, `decided_at`, "
      "`decided_by`, `created_at`) VALUES (?, 1, ?, ?, ?) ON DUPLICATE KEY UPDATE `approved` = 1, "
      "`decided_at` = VALUES(`decided_at`), `decided_by` = VALUES(`decided_by`)",
      {customer_id, now, who, now});
  if (!done) return errors::Fail(done.error());
  return {};
}

}  // namespace authService
