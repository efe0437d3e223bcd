/*
 * Carries out the one-off grant from the command line and turns its outcome into a printed line
 * and an exit status. The connection is checked first, then the tables are upgraded, and the grant
 * runs last because it depends on both.
 */
#include "app/cmd/grant_admin.hpp"

#include <string>

#include "app/service/adminService/adminService.hpp"
#include "app/upgrade/upgrade.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/log/log.hpp"

namespace cmd {

int GrantAdmin(const db::Database& db, std::string_view email) {
  namespace re = responseErrors;
  const std::string who(email);
  if (!db.Connected()) {
    logging::Print("Cannot grant the administrator role to " + who +
                   ": the database cannot be reached");
    return 1;
  }
  // The tables the grant reads and writes, brought up to date as a service start does.
  db.BeforeConnected([](sql::Pool& pool) { upgrade::RunAtStartUp(pool); });
  auto granted = adminService::AdminService(db).GrantFromCommandLine(email);
  if (!granted) {
    const errors::Error& err = granted.error();
    // Stands for failures other than the three tested below, each of which replaces it with a
    // plain reason.
    std::string why = "the database refused: " + err.What();
    if (errors::Is(err, re::ErrAccountNotFound)) why = "no account has this e-mail";
    if (errors::Is(err, re::ErrEmailNotVerified)) why = "the account's e-mail is not verified";
    if (errors::Is(err, re::ErrUserInactive)) why = "the account is inactive";
    logging::Print("Cannot grant the administrator role to " + who + ": " + why);
    return 1;
  }
  // Repeating the command counts as success too: the wording differs, the status stays 0.
  logging::Print(granted->changed ? who + " is now an administrator"
                                  : who + " already is an administrator");
  return 0;
}

}  // namespace cmd
