/*
 * Looks up columns and indexes in information_schema with bound values, then issues ALTER TABLE
 * only when the lookup came back empty; a failed lookup returns its error and changes nothing.
 */
#include "lib/sql/schema.hpp"

#include <fmt/format.h>

namespace sql {

errors::Result<bool> HasColumn(Querier& db, std::string_view table, std::string_view column) {
  auto rows = db.Query(
      "SELECT 1 FROM information_schema.`COLUMNS` WHERE `TABLE_SCHEMA` = DATABASE() AND "
      "`TABLE_NAME` = ? AND `COLUMN_NAME` = ?",
      {table, column});
  if (!rows) return errors::Fail(rows.error());
  return !rows->empty();
}

errors::Status AddColumnIfMissing(Querier& db, std::string_view table, std::string_view column,
                                  std::string_view definition) {
  auto has = HasColumn(db, table, column);
  if (!has) return errors::Fail(has.error());
  if (*has) return {};
  // Only the lookup uses `column`, so `definition` must name the same one; otherwise a later run
  // finds nothing again and repeats the ALTER.
  auto added = db.Exec(fmt::format("ALTER TABLE `{}` ADD COLUMN {}", table, definition));
  if (!added) return errors::Fail(added.error());
  return {};
}

errors::Status AddIndexIfMissing(Querier& db, std::string_view table, std::string_view first_column,
                                 bool unique, std::string_view definition) {
  // The last placeholder receives !unique: when it is false NON_UNIQUE must be 0, and when it is
  // true any index led by the column counts.
  auto rows = db.Query(
      "SELECT 1 FROM information_schema.`STATISTICS` WHERE `TABLE_SCHEMA` = DATABASE() AND "
      "`TABLE_NAME` = ? AND `COLUMN_NAME` = ? AND `SEQ_IN_INDEX` = 1 AND (`NON_UNIQUE` = 0 OR ?)",
      {table, first_column, !unique});
  if (!rows) return errors::Fail(rows.error());
  if (!rows->empty()) return {};
  auto added = db.Exec(fmt::format("ALTER TABLE `{}` ADD {}", table, definition));
  if (!added) return errors::Fail(added.error());
  return {};
}

}  // namespace sql
