#pragma once
// One statement as an upgrade step: the steps that are a single CREATE TABLE are written alike.

#include <string_view>

#include "lib/errors/errors.hpp"
#include "lib/sql/sql.hpp"

namespace upgrade {

inline errors::Status Statement(sql::Querier& db, std::string_view statement) {
  if (auto done = db.Exec(statement); !done) return errors::Fail(done.error());
  return {};
}

}  // namespace upgrade
