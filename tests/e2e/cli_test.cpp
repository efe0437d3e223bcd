// The command line of the real binary.

#include <gtest/gtest.h>

#include <regex>

#include "tests/e2e/norvo_process.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// All three spellings must print the version and exit with code 0 before any server starts, so the
// port passed to BaseEnv does not matter. The status is asserted first because it is empty if the
// process outlives the wait.
TEST(Cli, VersionFlagFormsPrintTheVersionAndExit) {
  ScratchDir dir;
  for (const char* flag : {"-version", "--version", "-version=true"}) {
    proctest::Process p = StartNorvo(BaseEnv(1), dir.path(), {flag});
    auto status = p.Wait(20s);
    ASSERT_TRUE(status.has_value()) << flag;
    EXPECT_EQ(status->code, 0) << flag;
    const std::string err = p.Stderr();
    // One logger entry: the date prefix, three lines, then an empty line.
    EXPECT_TRUE(std::regex_search(
        err, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Version: [^\n]*\nCommit: [^\n]*\n)"
                        R"(Build Date: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[^\n]*\n\n$)")))
        << flag << "\n"
        << err;
    EXPECT_EQ(err.find("Starting server"), std::string::npos) << flag;
  }
}

TEST(Cli, VersionFalseRunsTheServer) {
  ScratchDir dir;
  uint16_t port = proctest::FreePort().value();
  proctest::Process p = StartNorvo(BaseEnv(port), dir.path(), {"-version=false"});
  // Waits for the startup line before sending SIGTERM, so that the signal reaches a running
  // server. The exit code 0 below then means an orderly stop.
  EXPECT_TRUE(p.WaitFor(proctest::Stream::kStderr, "Starting server on", 20s)) << p.Stderr();
  p.Signal(SIGTERM);
  auto status = p.Wait(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
}

TEST(Cli, HelpAndUnknownFlags) {
  ScratchDir dir;
  struct Case {
    const char* flag;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"-h", 0, ""},
      {"-help", 0, ""},
      {"-bogus", 2, "flag provided but not defined: -bogus"},
  };
  // Help exits with 0 and an unknown flag with 2, yet both print the usage text to standard error.
  // The empty message of the help rows is found in any output, so for them the two usage checks do
  // the work.
  for (const Case& c : cases) {
    proctest::Process p = StartNorvo(BaseEnv(1), dir.path(), {c.flag});
    auto status = p.Wait(20s);
    ASSERT_TRUE(status.has_value()) << c.flag;
    EXPECT_EQ(status->code, c.code) << c.flag;
    const std::string err = p.Stderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_NE(err.find("-version"), std::string::npos) << err;
    EXPECT_NE(err.find("Show version information"), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace e2e
