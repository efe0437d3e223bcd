#include "lib/flags/flags.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// One flag set of every kind, writing its messages into a buffer.
struct Fixture {
  bool version = false;
  bool verbose = true;
  std::string name;
  int64_t count = 0;
  std::chrono::nanoseconds wait{};
  std::ostringstream out;
  flags::FlagSet set{"prog"};

  Fixture() {
    set.SetOutput(out);
    set.Bool("version", &version, false, "Show version information");
    set.Bool("verbose", &verbose, true, "Talk more");
    set.String("name", &name, "anon", "Who");
    set.Int64("count", &count, 0, "How many");
    set.Duration("wait", &wait, 90s, "How long");
  }
};

constexpr const char* kUsage =
    "Usage of prog:\n"
    "  -count int\n"
    "    \tHow many\n"
    "  -name string\n"
    "    \tWho (default \"anon\")\n"
    "  -verbose\n"
    "    \tTalk more (default true)\n"
    "  -version\n"
    "    \tShow version information\n"
    "  -wait duration\n"
    "    \tHow long (default 90s)\n";

TEST(FlagSet, DefinitionsStoreDefaults) {
  Fixture f;
  EXPECT_FALSE(f.version);
  EXPECT_TRUE(f.verbose);
  EXPECT_EQ(f.name, "anon");
  EXPECT_EQ(f.wait, 90s);
}

TEST(FlagSet, AcceptedForms) {
  struct Case {
    std::vector<std::string> args;
    bool version;
    bool verbose;
    std::string name;
    int64_t count;
    std::vector<std::string> rest;
  };
  const Case cases[] = {
      {{}, false, true, "anon", 0, {}},
      {{"-version"}, true, true, "anon", 0, {}},
      {{"--version"}, true, true, "anon", 0, {}},
      {{"-version=true"}, true, true, "anon", 0, {}},
      {{"-version=T"}, true, true, "anon", 0, {}},
      {{"-version=1", "-version=false"}, false, true, "anon", 0, {}},
      {{"--verbose=0"}, false, false, "anon", 0, {}},
      {{"-name", "bob"}, false, true, "bob", 0, {}},
      {{"--name=a=b"}, false, true, "a=b", 0, {}},
      {{"-name="}, false, true, "", 0, {}},
      {{"-name", "-version"}, false, true, "-version", 0, {}},
      {{"-count", "-3"}, false, true, "anon", -3, {}},
      {{"-count=+7", "x", "-version"}, false, true, "anon", 7, {"x", "-version"}},
      {{"--", "-version"}, false, true, "anon", 0, {"-version"}},
      {{"-version", "-", "-name", "z"}, true, true, "anon", 0, {"-", "-name", "z"}},
      {{"-version", "true"}, true, true, "anon", 0, {"true"}},
  };
  for (const Case& c : cases) {
    Fixture f;
    ASSERT_EQ(f.set.Parse(c.args), flags::ParseResult::kOk) << f.out.str();
    EXPECT_EQ(f.version, c.version);
    EXPECT_EQ(f.verbose, c.verbose);
    EXPECT_EQ(f.name, c.name);
    EXPECT_EQ(f.count, c.count);
    EXPECT_EQ(f.set.Args(), c.rest);
    EXPECT_EQ(f.out.str(), "");
  }
}

TEST(FlagSet, DurationValue) {
  Fixture f;
  ASSERT_EQ(f.set.Parse({"-wait", "1.5h"}), flags::ParseResult::kOk);
  EXPECT_EQ(f.wait, 90min);
}

TEST(FlagSet, HelpPrintsUsageOnly) {
  for (const char* arg : {"-h", "-help", "--help", "--h"}) {
    Fixture f;
    EXPECT_EQ(f.set.Parse({arg, "-version"}), flags::ParseResult::kHelp) << arg;
    EXPECT_EQ(f.out.str(), kUsage) << arg;
    EXPECT_FALSE(f.version);
  }
}

TEST(FlagSet, ErrorsPrintMessageThenUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--nope=1"}, "flag provided but not defined: -nope"},
      {{"-Version"}, "flag provided but not defined: -Version"},
      {{"---version"}, "bad flag syntax: ---version"},
      {{"-=1"}, "bad flag syntax: -=1"},
      {{"-version=yes"}, "invalid boolean value \"yes\" for -version: invalid boolean \"yes\""},
      {{"-name"}, "flag needs an argument: -name"},
      {{"-count", "ten"}, "invalid value \"ten\" for flag -count: invalid integer \"ten\""},
      {{"-wait=60"}, "invalid value \"60\" for flag -wait: missing unit in duration \"60\""},
  };
  for (const Case& c : cases) {
    Fixture f;
    EXPECT_EQ(f.set.Parse(c.args), flags::ParseResult::kError) << c.message;
    EXPECT_EQ(f.out.str(), c.message + "\n" + kUsage);
  }
}

TEST(FlagSet, ArgvSkipsProgramAndShortNamesShareTheLine) {
  bool q = false;
  std::ostringstream out;
  flags::FlagSet set("tool");
  set.SetOutput(out);
  set.Bool("q", &q, false, "Quiet\nreally");
  const char* argv[] = {"tool", "-q", "rest"};
  ASSERT_EQ(set.Parse(3, argv), flags::ParseResult::kOk);
  EXPECT_TRUE(q);
  EXPECT_EQ(set.Args(), std::vector<std::string>{"rest"});
  EXPECT_EQ(set.Usage(), "Usage of tool:\n  -q\tQuiet\n    \treally\n");
}

}  // namespace
