#pragma once
// The table of where each product text came from (norvo_text_provenance).

#include "lib/errors/errors.hpp"
#include "lib/sql/sql.hpp"

namespace upgrade {

errors::Status CreateTextProvenance(sql::Querier& db);

}  // namespace upgrade
