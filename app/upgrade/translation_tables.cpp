#include "app/upgrade/translation_tables.hpp"

#include "app/upgrade/statement.hpp"

namespace upgrade {

// Keyed by target language first, so that clearing a language's memory reads one index range.
errors::Status CreateTranslationMemory(sql::Querier& db) {
  return Statement(db,
                   "CREATE TABLE IF NOT EXISTS `norvo_translation_memory` ("
                   "`target_lang_id` BIGINT UNSIGNED NOT NULL, "
                   "`source_lang_id` BIGINT UNSIGNED NOT NULL, "
                   "`source_hash` CHAR(64) CHARACTER SET ascii COLLATE ascii_bin NOT NULL, "
                   "`translation` MEDIUMTEXT NOT NULL, "
                   "`created_at` DATETIME(6) NOT NULL, "
                   "PRIMARY KEY (`target_lang_id`, `source_lang_id`, `source_hash`)"
                   ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci");
}

// `minute` is the Unix time divided by 60 of the minute that `minute_chars` counts; `day` the
// date that `day_chars` counts.
errors::Status CreateTranslationBudget(sql::Querier& db) {
  if (auto made = db.Exec("CREATE TABLE IF NOT EXISTS `norvo_translation_budget` ("
                          "`id` TINYINT UNSIGNED NOT NULL, "
                          "`minute` BIGINT NOT NULL DEFAULT 0, "
                          "`minute_chars` BIGINT NOT NULL DEFAULT 0, "
                          "`day` DATE NOT NULL DEFAULT '1970-01-01', "
                          "`day_chars` BIGINT NOT NULL DEFAULT 0, "
                          "PRIMARY KEY (`id`)"
                          ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci");
      !made) {
    return errors::Fail(made.error());
  }
  auto row = db.Exec("INSERT IGNORE INTO `norvo_translation_budget` (`id`) VALUES (1)");
  if (!row) return errors::Fail(row.error());
  return {};
}

// `hour` is the Unix time divided by 3600 of the hour that `hour_chars` counts for the account's
// single translations; a row is made at the account's first one.
errors::Status CreateTranslationAccountBudget(sql::Querier& db) {
  return Statement(db,
                   "CREATE TABLE IF NOT EXISTS `norvo_translation_account_budget` ("
                   "`account_id` BIGINT UNSIGNED NOT NULL, "
                   "`hour` BIGINT NOT NULL DEFAULT 0, "
                   "`hour_chars` BIGINT NOT NULL DEFAULT 0, "
                   "PRIMARY KEY (`account_id`)"
                   ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci");
}

// Per shop and language pair; `term` compares byte for byte, as the matching does, and a NULL
// `translation` keeps the term as it is.
errors::Status CreateTranslationTerms(sql::Querier& db) {
  return Statement(
      db,
      "CREATE TABLE IF NOT EXISTS `norvo_translation_terms` ("
      "`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
      "`shop_id` BIGINT UNSIGNED NOT NULL, "
      "`source_lang_id` BIGINT UNSIGNED NOT NULL, "
      "`target_lang_id` BIGINT UNSIGNED NOT NULL, "
      "`term` VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL, "
      "`translation` VARCHAR(255) NULL, "
      "`created_at` DATETIME(6) NOT NULL, "
      "PRIMARY KEY (`id`), "
      "UNIQUE KEY `norvo_translation_terms_pair` (`shop_id`, `source_lang_id`, `target_lang_id`, "
      "`term`)"
      ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci");
}

}  // namespace upgrade
