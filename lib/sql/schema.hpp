#pragma once
// Idempotent changes of a table's structure, for upgrade steps that may run again after a failure
// part-way: each looks at information_schema of the current database first and changes nothing
// that is already there. Table, column and index names and definitions are trusted text from the
// caller's code, never outside input.

#include <string_view>

#include "lib/errors/errors.hpp"
#include "lib/sql/sql.hpp"

namespace sql {

errors::Result<bool> HasColumn(Querier& db, std::string_view table, std::string_view column);

// Adds `definition` ("`name` TYPE ...") unless the table has a column of that name.
errors::Status AddColumnIfMissing(Querier& db, std::string_view table, std::string_view column,
                                  std::string_view definition);

// Adds `definition` ("INDEX `name` (...)", "UNIQUE INDEX ...") unless an index of the table
// starts with `first_column` (and is unique, when `unique`): a table made by another tool may
// name an index differently.
errors::Status AddIndexIfMissing(Querier& db, std::string_view table, std::string_view first_column,
                                 bool unique, std::string_view definition);

}  // namespace sql
