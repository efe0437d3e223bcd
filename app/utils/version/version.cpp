/*
 * Fills the build record from compiled-in values, then git, then the clock, and renders it as text
 * or JSON.
 */
#include "app/utils/version/version.hpp"

#include <fmt/format.h>

#include "app/utils/version/rfc3339.hpp"

namespace version {

Info GetInfo() { return GetInfo(Built()); }

Info GetInfo(const BuildValues& built) {
  Info info{built.Version, built.Commit, built.BuildDate};
  // These placeholders count as no version, so a commit built in beside "(devel)" can be replaced
  // too.
  if (info.Version.empty() || info.Version == "unknown" || info.Version == "(devel)") {
    auto [git_version, git_commit] = getGitInfo();
    // Version and commit change together or not at all, so a git version is never paired with a
    // build-time commit.
    if (!git_version.empty()) {
      info.Version = std::move(git_version);
      info.Commit = std::move(git_commit);
    }
  }
  if (info.BuildDate.empty()) info.BuildDate = NowRFC3339();
  return info;
}

std::string String() { return String(GetInfo()); }

std::string String(const Info& info) {
  return fmt::format("Version: {}\nCommit: {}\nBuild Date: {}\n", info.Version, info.Commit,
                     info.BuildDate);
}

boost::json::object ToJSON(const Info& info) {
  boost::json::object out;
  out["version"] = info.Version;
  out["commit"] = info.Commit;
  out["build_date"] = info.BuildDate;
  return out;
}

}  // namespace version
