/*
 * Creates the job table and the per-product item table of the translation jobs, each by one CREATE
 * TABLE IF NOT EXISTS passed through Statement, so a rerun leaves an existing table as it is. No
 * foreign key ties an item's `job_id` to its job, so the database neither rejects nor removes
 * items without one.
 */
#include "app/upgrade/translation_jobs_tables.hpp"

#include "app/upgrade/statement.hpp"

namespace upgrade {

// With a job of shop 7 into language 3 queued, `active_shop` is 7 and a second such insert fails
// on the pair (7, 3). Once the state leaves the three listed, it turns NULL, and a unique key
// admits many NULLs, so finished jobs pile up freely.
errors::Status CreateTranslationJobs(sql::Querier& db) {
  // PERSISTENT is MariaDB's word for a stored generated column: the server recomputes it whenever
  // `state` changes, and statements cannot set it themselves.
  return Statement(db,
                   "CREATE TABLE IF NOT EXISTS `norvo_translation_jobs` ("
                   "`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
                   "`shop_id` BIGINT UNSIGNED NOT NULL, "
                   "`from_lang_id` BIGINT UNSIGNED NOT NULL, "
                   "`to_lang_id` BIGINT UNSIGNED NOT NULL, "
                   "`scope` VARCHAR(16) NOT NULL, "
                   "`write_mode` VARCHAR(16) NOT NULL, "
                   "`state` VARCHAR(16) NOT NULL, "
                   "`pause_reason` VARCHAR(32) NULL DEFAULT NULL, "
                   "`paused_at` DATETIME(6) NULL DEFAULT NULL, "
                   "`started_by` BIGINT UNSIGNED NOT NULL, "
                   "`created_at` DATETIME(6) NOT NULL, "
                   "`started_at` DATETIME(6) NULL DEFAULT NULL, "
                   "`finished_at` DATETIME(6) NULL DEFAULT NULL, "
                   "`active_shop` BIGINT UNSIGNED AS "
                   "(IF(`state` IN ('queued', 'running', 'paused'), `shop_id`, NULL)) PERSISTENT, "
                   "PRIMARY KEY (`id`), "
                   "UNIQUE KEY `idx_norvo_translation_jobs_active` (`active_shop`, `to_lang_id`), "
                   "KEY `idx_norvo_translation_jobs_state` (`state`)"
                   ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci");
}

// `holder` names one claim (process and a counter), so that only that claim can finish or
// release the item; `lease_until` bounds it, after which any instance may claim the item again.
errors::Status CreateTranslationJobItems(sql::Querier& db) {
  // The primary key admits a product once per job. A row inserted with just its two ids starts
  // pending, with no attempts, an empty holder and no lease.
  return Statement(
      db,
      "CREATE TABLE IF NOT EXISTS `norvo_translation_job_items` ("
      "`job_id` BIGINT UNSIGNED NOT NULL, "
      "`product_id` BIGINT UNSIGNED NOT NULL, "
      "`state` VARCHAR(16) NOT NULL DEFAULT 'pending', "
      "`attempts` INT UNSIGNED NOT NULL DEFAULT 0, "
      "`holder` VARCHAR(160) CHARACTER SET ascii COLLATE ascii_bin NOT NULL DEFAULT '', "
      "`lease_until` DATETIME(6) NULL DEFAULT NULL, "
      "`next_try_at` DATETIME(6) NULL DEFAULT NULL, "
      "`reason` TEXT NULL DEFAULT NULL, "
      "`characters_sent` BIGINT UNSIGNED NOT NULL DEFAULT 0, "
      "`characters_from_memory` BIGINT UNSIGNED NOT NULL DEFAULT 0, "
      "`finished_at` DATETIME(6) NULL DEFAULT NULL, "
      "PRIMARY KEY (`job_id`, `product_id`), "
      "KEY `idx_norvo_translation_job_items_state` (`job_id`, `state`)"
      ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci");
}

}  // namespace upgrade
