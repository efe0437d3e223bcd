/*
 * Holds the upgrade steps for the approval, audit and guard tables. Each creating or inserting
 * step leaves what already exists alone, so it can be repeated after an interrupted upgrade. The
 * order matters: approvals must exist before accounts are stored in them, and the audit table
 * before its column is changed.
 */
#include "app/upgrade/admin_tables.hpp"

namespace upgrade {
namespace {

errors::Status Run(sql::Querier& db, std::string_view statement) {
  if (auto done = db.Exec(statement); !done) return errors::Fail(done.error());
  return {};
}

}  // namespace

// The default of 0 means a row inserted without a decision counts as not approved.
errors::Status CreateApprovals(sql::Querier& db) {
  return Run(db,
             "CREATE TABLE IF NOT EXISTS `norvo_account_approvals` ("
             "`customer_id` BIGINT UNSIGNED NOT NULL, "
             "`approved` TINYINT(1) NOT NULL DEFAULT 0, "
             "`decided_at` DATETIME(6) NULL DEFAULT NULL, "
             "`decided_by` BIGINT UNSIGNED NULL DEFAULT NULL, "
             "`created_at` DATETIME(6) NOT NULL, "
             "PRIMARY KEY (`customer_id`)"
             ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci");
}

// Existing rows win through INSERT IGNORE: an account already stored with approved 0 keeps it,
// while one without a row gets 1. The decision columns stay NULL, as nobody decided.
errors::Status ApproveExistingAccounts(sql::Querier& db) {
  auto done = db.Exec(
      "INSERT IGNORE INTO `norvo_account_approvals` (`customer_id`, `approved`, `created_at`) "
      "SELECT `id`, 1, ? FROM `norvo_customers`",
      {sql::Now()});
  if (!done) return errors::Fail(done.error());
  return {};
}

// The second key serves one account's entries in id order.
errors::Status CreateAudit(sql::Querier& db) {
  return Run(db,
             "CREATE TABLE IF NOT EXISTS `norvo_admin_audit` ("
             "`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
             "`created_at` DATETIME(6) NOT NULL, "
             "`actor_id` BIGINT UNSIGNED NULL DEFAULT NULL, "
             "`actor` VARCHAR(255) NOT NULL, "
             "`customer_id` BIGINT UNSIGNED NOT NULL, "
             "`action` VARCHAR(40) NOT NULL, "
             "`before_state` TEXT NOT NULL, "
             "`after_state` TEXT NOT NULL, "
             "PRIMARY KEY (`id`), "
             "KEY `idx_norvo_admin_audit_customer_id` (`customer_id`, `id`)"
             ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci");
}

errors::Status CreateGuard(sql::Querier& db) {
  if (auto made = Run(db,
                      "CREATE TABLE IF NOT EXISTS `norvo_admin_guard` ("
                      "`id` TINYINT UNSIGNED NOT NULL, "
                      "`changes` BIGINT UNSIGNED NOT NULL DEFAULT 0, "
                      "`updated_at` DATETIME(6) NULL DEFAULT NULL, "
                      "PRIMARY KEY (`id`)"
                      ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci");
      !made) {
    return made;
  }
  // Adds the single row with id 1; a repeat keeps its current change count instead of resetting
  // it.
  return Run(db, "INSERT IGNORE INTO `norvo_admin_guard` (`id`, `changes`) VALUES (1, 0)");
}

// MODIFY restates the whole column definition, so the type must be repeated along with NULL.
errors::Status AuditWithoutAccount(sql::Querier& db) {
  return Run(db,
             "ALTER TABLE `norvo_admin_audit` MODIFY `customer_id` BIGINT UNSIGNED NULL DEFAULT "
             "NULL");
}

}  // namespace upgrade
