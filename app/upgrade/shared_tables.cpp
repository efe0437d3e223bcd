#include "app/upgrade/shared_tables.hpp"

#include "lib/sql/schema.hpp"

namespace upgrade {

errors::Status CreateCatalogueVersion(sql::Querier& db) {
  if (auto made = db.Exec(
          "CREATE TABLE IF NOT EXISTS `norvo_catalogue_version` ("
          "`id` TINYINT UNSIGNED NOT NULL, "
          "`version` BIGINT UNSIGNED NOT NULL, "
          "PRIMARY KEY (`id`)"
          ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci");
      !made) {
    return errors::Fail(made.error());
  }
  if (auto row = db.Exec("INSERT IGNORE INTO `norvo_catalogue_version` (`id`, `version`) "
                         "VALUES (1, 0)");
      !row) {
    return errors::Fail(row.error());
  }
  return {};
}

// One row per message. `body` holds the sealed message (AES-256-GCM) while it waits and is
// cleared once it is sent or finally failed; `claim` and `lease_until` are the per-row lease of the
// instance sending it; `expires_at` is when its link stops working.
errors::Status CreateEmailQueue(sql::Querier& db) {
  if (auto made = db.Exec(
          "CREATE TABLE IF NOT EXISTS `norvo_email_queue` ("
          "`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
          "`state` ENUM('queued','sent','failed','expired') NOT NULL DEFAULT 'queued', "
          "`body` MEDIUMBLOB NULL DEFAULT NULL, "
          "`attempts` INT UNSIGNED NOT NULL DEFAULT 0, "
          "`next_attempt_at` DATETIME(6) NOT NULL, "
          "`claim` CHAR(32) CHARACTER SET ascii COLLATE ascii_bin NULL DEFAULT NULL, "
          "`lease_until` DATETIME(6) NULL DEFAULT NULL, "
          "`expires_at` DATETIME(6) NULL DEFAULT NULL, "
          "`reason` VARCHAR(255) NULL DEFAULT NULL, "
          "`created_at` DATETIME(6) NOT NULL, "
          "`finished_at` DATETIME(6) NULL DEFAULT NULL, "
          "PRIMARY KEY (`id`), "
          "KEY `idx_norvo_email_queue_state_next` (`state`, `next_attempt_at`), "
          "UNIQUE KEY `idx_norvo_email_queue_claim` (`claim`)"
          ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci");
      !made) {
    return errors::Fail(made.error());
  }
  return {};
}

// Dropping expired messages reads only those past their expiry (a finished row has none), and the
// retention sweep only the rows finished before its limit.
errors::Status EmailQueueIndexes(sql::Querier& db) {
  if (auto added = sql::AddIndexIfMissing(db, "norvo_email_queue", "expires_at", false,
                                          "INDEX `idx_norvo_email_queue_expires` (`expires_at`)");
      !added) {
    return added;
  }
  return sql::AddIndexIfMissing(db, "norvo_email_queue", "finished_at", false,
                                "INDEX `idx_norvo_email_queue_finished` (`finished_at`)");
}

// The Message-ID made when a message is queued, so that a message sent again carries the same
// one; rows queued before have none and get one when they are sent.
errors::Status EmailQueueMessageID(sql::Querier& db) {
  return sql::AddColumnIfMissing(
      db, "norvo_email_queue", "message_id",
      "`message_id` VARCHAR(255) CHARACTER SET ascii COLLATE ascii_bin NULL DEFAULT NULL");
}

}  // namespace upgrade
