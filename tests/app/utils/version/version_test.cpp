/*
 * Checks how build information is settled and printed. Values fixed at build time win; a
 * placeholder version makes GetInfo turn to the git repository of the working directory, and a
 * missing build date becomes the current time. The fixture therefore makes a tagged scratch
 * repository, and each of its tests moves into a directory with or without one before calling
 * GetInfo. The format tests need no repository, but the last one changes the process's time zone
 * and puts it back.
 */
#include "app/utils/version/version.hpp"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

#include "app/utils/version/rfc3339.hpp"
#include "lib/git/repository.hpp"
#include "lib/tz/tz.hpp"
#include "tests/lib/git/scratch_repo.hpp"

namespace {

// Whole seconds only, and either Z or a numeric offset; regex_match must cover the entire string,
// so a fraction of a second fails.
const std::regex kRFC3339(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2}))");

class GetInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    git::InitLibrary();
    // The commit comes before the tag, which then points at it; its full hash is kept so that the
    // abbreviated one can be compared.
    head_ = repo_.Commit("first");
    repo_.Git("tag 1.4.0");
  }

  testgit::ScratchRepo repo_;
  std::string head_;
};

TEST_F(GetInfoTest, FixedBuildValuesAreReportedUnchanged) {
  // The repository here is tagged 1.4.0, so getting 2.3.1 back shows that a fixed version is not
  // overridden by it.
  testgit::ScopedCwd cwd(repo_.Dir());
  version::Info info = version::GetInfo({"2.3.1", "abc1234", "2025-03-01T14:05:09Z"});
  EXPECT_EQ(info.Version, "2.3.1");
  EXPECT_EQ(info.Commit, "abc1234");
  EXPECT_EQ(info.BuildDate, "2025-03-01T14:05:09Z");
}

TEST_F(GetInfoTest, PlaceholderVersionsAreReplacedFromTheRepository) {
  testgit::ScopedCwd cwd(repo_.Dir());
  for (const char* placeholder : {"", "unknown", "(devel)"}) {
    version::Info info = version::GetInfo({placeholder, "abc1234", "2025-03-01T14:05:09Z"});
    EXPECT_EQ(info.Version, "1.4.0") << placeholder;
    // The commit is replaced together with the version, although "abc1234" is no placeholder; the
    // build date stays as given.
    EXPECT_EQ(info.Commit, head_.substr(0, 7)) << placeholder;
    EXPECT_EQ(info.BuildDate, "2025-03-01T14:05:09Z") << placeholder;
  }
}

TEST_F(GetInfoTest, WithoutRepositoryTheBuildValuesStay) {
  testgit::TempDir empty;
  // Declared after the directory, so it is destroyed first.
  testgit::ScopedCwd cwd(empty.Path());
  version::Info devel = version::GetInfo({"(devel)", "abc1234", "2025-03-01T14:05:09Z"});
  EXPECT_EQ(devel.Version, "(devel)");
  EXPECT_EQ(devel.Commit, "abc1234");

  version::Info none = version::GetInfo({});
  EXPECT_EQ(none.Version, "");
  EXPECT_EQ(none.Commit, "");
  EXPECT_TRUE(std::regex_match(none.BuildDate, kRFC3339)) << none.BuildDate;
}

TEST_F(GetInfoTest, EmptyBuildDateIsTheTimeOfEachCall) {
  testgit::TempDir empty;
  testgit::ScopedCwd cwd(empty.Path());
  std::string first = version::GetInfo({}).BuildDate;
  // The timestamp has whole seconds, so the pause must exceed one second for the two texts to
  // differ.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  std::string second = version::GetInfo({}).BuildDate;
  EXPECT_TRUE(std::regex_match(second, kRFC3339)) << second;
  EXPECT_NE(first, second);
}

TEST(VersionFormatTest, StringIsThreeLabelledLines) {
  EXPECT_EQ(version::String({"1.0.0", "abc1234", "2025-03-01T14:05:09Z"}),
            "Version: 1.0.0\nCommit: abc1234\nBuild Date: 2025-03-01T14:05:09Z\n");
}

TEST(VersionFormatTest, JsonKeepsMemberOrder) {
  EXPECT_EQ(boost::json::serialize(version::ToJSON({"1.0.0", "abc1234", "2025-03-01T14:05:09Z"})),
            R"({"version":"1.0.0","commit":"abc1234","build_date":"2025-03-01T14:05:09Z"})");
}

// POSIX TZ offsets count westward, opposite to the printed sign: "NST3:30" is 3:30 behind UTC, so
// 14:05:09 becomes 10:35:09-03:30. A zero offset prints as Z.
TEST(VersionFormatTest, RFC3339UsesTheLocalZoneOffset) {
  const char* saved = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer that getenv returned.
  std::string saved_tz = saved != nullptr ? saved : "";
  const std::time_t when = 1740837909;  // 2025-03-01T14:05:09Z
  struct Case {
    const char* tz;
    const char* want;
  } cases[] = {
      {"UTC0", "2025-03-01T14:05:09Z"},
      {"CET-1", "2025-03-01T15:05:09+01:00"},
      {"NST3:30", "2025-03-01T10:35:09-03:30"},
      {"IST-5:30", "2025-03-01T19:35:09+05:30"},
  };
  for (const Case& c : cases) {
    setenv("TZ", c.tz, 1);
    // Needed after each change of TZ, so that the formatter works with the new zone.
    tz::Reload();
    EXPECT_EQ(version::FormatRFC3339(when), c.want) << c.tz;
  }
  // An unset variable is unset again, not set to an empty value.
  if (saved != nullptr) {
    setenv("TZ", saved_tz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tz::Reload();
}

}  // namespace
