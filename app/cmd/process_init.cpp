#include "app/cmd/process_init.hpp"

#include "lib/git/repository.hpp"

namespace cmd {

void InitLibraries() {
  // The database client initialises itself on the first connection, which db::Init makes on
  // this thread before any other starts.
  git::InitLibrary();
}

}  // namespace cmd
