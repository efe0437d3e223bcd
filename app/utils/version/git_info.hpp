#pragma once
// getGitInfo keeps its answers keyed on what decides them; this is the same answer without the
// cache, for checks and measurements.

#include <string>
#include <utility>

namespace version {

std::pair<std::string, std::string> freshGitInfo();

}  // namespace version
