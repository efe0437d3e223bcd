#pragma once
// -grant-admin EMAIL: makes the verified, active account with that e-mail an approved
// administrator over the normal configuration's database, writes the audit row, prints the
// outcome and gives the exit status (1 when the account is missing, unverified or inactive, or
// the database cannot be reached).

#include <string_view>

#include "app/db/db.hpp"

namespace cmd {

int GrantAdmin(const db::Database& db, std::string_view email);

}  // namespace cmd
