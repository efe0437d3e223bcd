#pragma once
// The row a save creates for a language that has no texts yet: the address slug made from its
// name, and the keywords and delivery texts (which no save may change) copied from a source row
// of the same product and shop, so that the shop's product address works in the new language.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "lib/errors/errors.hpp"
#include "lib/sql/sql.hpp"

namespace productDescriptionService {

// Inserts the row of the three ids unless it exists. copyFromLangID names the row to copy from
// (none, or one that does not exist: those texts stay empty); updates are the save's texts, whose
// name makes the slug (else the source row's slug is kept).
errors::Status EnsureRow(sql::Querier& db, uint64_t productID, uint64_t shopID, uint64_t langID,
                         std::optional<uint64_t> copyFromLangID,
                         const std::map<std::string, std::string>& updates);

}  // namespace productDescriptionService
