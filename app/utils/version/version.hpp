#pragma once
// Which build is running: version, commit and build date, fixed at build time or read from the
// git repository in the working directory and the clock.

#include <boost/json/object.hpp>
#include <string>
#include <utility>

namespace version {

// The reported record; ToJSON keeps the member order version, commit, build_date.
struct Info {
  std::string Version;
  std::string Commit;
  std::string BuildDate;
};

// The three texts fixed when the executable is built; empty when the build set nothing.
struct BuildValues {
  std::string Version;
  std::string Commit;
  std::string BuildDate;
};

// The values compiled into this executable.
const BuildValues& Built();

// The record for this executable: the build-time values, completed from the repository in the
// working directory and the current time where the build left them open.
Info GetInfo();
// The same rule applied to the given build-time values (lets tests vary them without rebuilding).
Info GetInfo(const BuildValues& built);

// "Version: %s\nCommit: %s\nBuild Date: %s\n" filled from GetInfo().
std::string String();
std::string String(const Info& info);

boost::json::object ToJSON(const Info& info);

// Version and commit from the git repository located exactly in the working directory; both
// empty when there is none or it cannot be used.
std::pair<std::string, std::string> getGitInfo();

}  // namespace version
