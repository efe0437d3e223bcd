/*
 * Brings the `norvo_refresh_tokens` table into being, or adds what an existing one lacks from the
 * lists below. It compares the lists with information_schema and alters the table one piece at a
 * time. Columns come before indexes, because an index can only be added on a column that exists.
 * The first error ends the run, and a later run skips what is already there. Existing columns are
 * matched by name alone, so their types are left as they are.
 */
#include <array>
#include <string>

#include "app/service/authService/customers.hpp"

namespace authService {
namespace {

struct Part {
  std::string_view name;
  std::string_view definition;
};

// `id` carries PRIMARY KEY in its definition because MySQL accepts an AUTO_INCREMENT column only
// if it is a key.
constexpr std::array<Part, 5> kColumns = {{
    {"id", "`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY"},
    {"customer_id", "`customer_id` BIGINT UNSIGNED NOT NULL"},
    {"token_hash", "`token_hash` VARCHAR(64) NOT NULL"},
    {"expires_at", "`expires_at` DATETIME(6) NOT NULL"},
    {"created_at", "`created_at` DATETIME(6) NULL DEFAULT NULL"},
}};

// An index is identified by its first column: a table made elsewhere may name it differently.
constexpr std::array<Part, 2> kIndexes = {{
    {"customer_id", "INDEX `idx_norvo_refresh_tokens_customer_id` (`customer_id`)"},
    {"token_hash", "UNIQUE INDEX `idx_norvo_refresh_tokens_token_hash` (`token_hash`)"},
}};

// Takes effect only when the table is absent, so a change here must be repeated in kColumns or
// kIndexes to reach existing tables.
constexpr std::string_view kCreate =
    "CREATE TABLE IF NOT EXISTS `norvo_refresh_tokens` ("
    "`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
    "`customer_id` BIGINT UNSIGNED NOT NULL, "
    "`token_hash` VARCHAR(64) NOT NULL, "
    "`expires_at` DATETIME(6) NOT NULL, "
    "`created_at` DATETIME(6) NULL DEFAULT NULL, "
    "PRIMARY KEY (`id`), "
    "KEY `idx_norvo_refresh_tokens_customer_id` (`customer_id`), "
    "UNIQUE KEY `idx_norvo_refresh_tokens_token_hash` (`token_hash`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

}  // namespace

errors::Status EnsureRefreshTokensTable(sql::Pool& db) {
  if (auto made = db.Exec(kCreate); !made) return errors::Fail(made.error());

  auto columns = db.Query(
      "SELECT `COLUMN_NAME` FROM information_schema.`COLUMNS` WHERE `TABLE_SCHEMA` = DATABASE() "
      "AND `TABLE_NAME` = 'norvo_refresh_tokens'");
  if (!columns) return errors::Fail(columns.error());
  auto has_column = [&](std::string_view name) {
    for (const sql::Row& row : *columns) {
      if (row[0].Text() == name) return true;
    }
    return false;
  };
  for (const Part& column : kColumns) {
    if (has_column(column.name)) continue;
    auto added =
        db.Exec("ALTER TABLE `norvo_refresh_tokens` ADD COLUMN " + std::string(column.definition));
    if (!added) return errors::Fail(added.error());
  }

  auto indexes = db.Query(
      "SELECT `COLUMN_NAME`, `NON_UNIQUE` FROM information_schema.`STATISTICS` WHERE "
      "`TABLE_SCHEMA` = DATABASE() AND `TABLE_NAME` = 'norvo_refresh_tokens' AND "
      "`SEQ_IN_INDEX` = 1");
  if (!indexes) return errors::Fail(indexes.error());
  for (const Part& index : kIndexes) {
    // Read from the definition text, so a unique entry must begin with exactly "UNIQUE".
    const bool unique = index.definition.starts_with("UNIQUE");
    bool present = false;
    for (const sql::Row& row : *indexes) {
      // NON_UNIQUE is 0 for a unique index. A plain index on `token_hash` therefore does not count
      // and the unique one is still added, while for `customer_id` either kind will do.
      present = present || (row[0].Text() == index.name && (!unique || row[1].Int64() == 0));
    }
    if (present) continue;
    // Adding the unique index fails if two rows already share a hash, and that error is returned.
    auto added = db.Exec("ALTER TABLE `norvo_refresh_tokens` ADD " + std::string(index.definition));
    if (!added) return errors::Fail(added.error());
  }
  return {};
}

}  // namespace authService
