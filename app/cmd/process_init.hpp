#pragma once
// Process-wide initialisation of the C libraries, which must run before any thread starts.

namespace cmd {

void InitLibraries();

}  // namespace cmd
