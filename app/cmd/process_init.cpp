/*
 * Gathers the start-up calls of the SQL, git and HTTP client libraries.
 */
#include "app/cmd/process_init.hpp"

#include "lib/git/repository.hpp"
#include "lib/httpclient/httpclient.hpp"
#include "lib/sql/sql.hpp"

namespace cmd {

void InitLibraries() {
  sql::InitLibrary();
  git::InitLibrary();
  httpclient::InitLibrary();
}

}  // namespace cmd
