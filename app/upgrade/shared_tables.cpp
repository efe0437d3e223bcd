#include "app/upgrade/shared_tables.hpp"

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

}  // namespace upgrade
