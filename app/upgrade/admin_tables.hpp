#pragma once
// The upgrade steps of the administration's tables: approvals (norvo_account_approvals), the
// audit trail (norvo_admin_audit) and the one guard row (norvo_admin_guard) that every change
// able to lock out the last administrator writes, so that two such changes never commit side by
// side, also on a Galera cluster.

#include "lib/errors/errors.hpp"
#include "lib/sql/sql.hpp"

namespace upgrade {

errors::Status CreateApprovals(sql::Querier& db);
// Stores every account that has no approval row as approved: the accounts that existed before
// approvals did.
errors::Status ApproveExistingAccounts(sql::Querier& db);
errors::Status CreateAudit(sql::Querier& db);
errors::Status CreateGuard(sql::Querier& db);
// Audit rows of service-wide actions (the translation memory cleared, the catalogue reloaded)
// name no account.
errors::Status AuditWithoutAccount(sql::Querier& db);

}  // namespace upgrade
