#include "app/upgrade/provenance_tables.hpp"

namespace upgrade {

// One row per product, shop, language and field, keyed by shop and language first so that a
// language's list of products reads one index range beside ps_product_lang's.
errors::Status CreateTextProvenance(sql::Querier& db) {
  auto made = db.Exec(
      "CREATE TABLE IF NOT EXISTS `norvo_text_provenance` ("
      "`id_shop` INT UNSIGNED NOT NULL, "
      "`id_lang` INT UNSIGNED NOT NULL, "
      "`id_product` INT UNSIGNED NOT NULL, "
      "`field` VARCHAR(32) CHARACTER SET ascii COLLATE ascii_bin NOT NULL, "
      "`origin` VARCHAR(16) CHARACTER SET ascii COLLATE ascii_bin NOT NULL, "
      "`job_id` BIGINT UNSIGNED NULL DEFAULT NULL, "
      "`written_by` BIGINT UNSIGNED NULL DEFAULT NULL, "
      "`written_at` DATETIME(6) NOT NULL, "
      "`source_lang_id` BIGINT UNSIGNED NULL DEFAULT NULL, "
      "`source_hash` CHAR(64) CHARACTER SET ascii COLLATE ascii_bin NULL DEFAULT NULL, "
      "`text_hash` CHAR(64) CHARACTER SET ascii COLLATE ascii_bin NOT NULL, "
      "`reviewed_by` BIGINT UNSIGNED NULL DEFAULT NULL, "
      "`reviewed_at` DATETIME(6) NULL DEFAULT NULL, "
      "PRIMARY KEY (`id_shop`, `id_lang`, `id_product`, `field`), "
      "KEY `idx_norvo_text_provenance_product` (`id_shop`, `id_product`)"
      ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci");
  if (!made) return errors::Fail(made.error());
  return {};
}

}  // namespace upgrade
