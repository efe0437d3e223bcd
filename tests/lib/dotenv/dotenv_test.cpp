#include "lib/dotenv/dotenv.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs ToPairs(const std::vector<dotenv::Entry>& entries) {
  Pairs pairs;
  for (const auto& e : entries) pairs.emplace_back(e.name, e.value);
  return pairs;
}

TEST(DotenvParse, Dialect) {
  struct Case {
    const char* text;
    Pairs want;
  };
  const Case cases[] = {
      {"", {}},
      {"\n\n  \n# only a comment\n   # indented comment\n", {}},
      {"A=1\nB=two", {{"A", "1"}, {"B", "two"}}},
      {"A=1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}},
      {"export A=1\nexport\tB=2", {{"A", "1"}, {"B", "2"}}},
      {"export=1\nexported=2", {{"export", "1"}, {"exported", "2"}}},
      {"  A  =   spaced out   ", {{"A", "spaced out"}}},
      {"A=", {{"A", ""}}},
      {"A=\nB=x", {{"A", ""}, {"B", "x"}}},
      {"A=value # comment", {{"A", "value"}}},
      {"A=value\t# comment", {{"A", "value"}}},
      {"A= # only comment", {{"A", ""}}},
      {"A=#fff", {{"A", "#fff"}}},
      {"A=a#b", {{"A", "a#b"}}},
      {"A=x=y=z", {{"A", "x=y=z"}}},
      {"A=tovira:p@ss/word", {{"A", "tovira:p@ss/word"}}},
      {"A='single # kept \\n $B'", {{"A", "single # kept \\n $B"}}},
      {"A=\"a\\nb\\tc\\\"d\\\\e\\$f\\qg\"", {{"A", "a\nb\tc\"d\\e$f\\qg"}}},
      {"A=\"  padded  \"  # note", {{"A", "  padded  "}}},
      {"A=''\nB=\"\"", {{"A", ""}, {"B", ""}}},
      {"A=\"line1\nline2\"\nB=3", {{"A", "line1\nline2"}, {"B", "3"}}},
      {"_x9=1\nA=${B}", {{"_x9", "1"}, {"A", "${B}"}}},
      {"A=1\nA=2", {{"A", "1"}, {"A", "2"}}},
  };
  for (const Case& c : cases) {
    auto got = dotenv::Parse(c.text);
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().What();
    EXPECT_EQ(ToPairs(*got), c.want) << c.text;
  }
}

TEST(DotenvParse, MalformedEntriesNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"A=1\nJUSTANAME\n", "line 2: missing \"=\""},
      {"export FOO", "line 1: missing \"=\""},
      {"\n\n=value", "line 3: invalid variable name"},
      {"1A=x", "line 1: invalid variable name"},
      {"MY VAR=x", "line 1: invalid variable name"},
      {"A-B=x", "line 1: invalid variable name"},
      {"A='it''s'", "line 1: unexpected text after quoted value"},
      {"A=\"x\" y", "line 1: unexpected text after quoted value"},
      {"A=1\nB=\"open\nstill open", "line 2: unterminated quoted value"},
      {"A='open", "line 1: unterminated quoted value"},
      {"A=\"x\n\"\nB", "line 3: missing \"=\""},
  };
  for (const Case& c : cases) {
    auto got = dotenv::Parse(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().What(), c.error);
  }
  EXPECT_FALSE(dotenv::Parse(std::string("A=\"a\0b\"", 7)).has_value());
}

class DotenvFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("norvo-dotenv-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& text) {
    const auto path = (dir_ / ".env").string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::filesystem::path dir_;
};

TEST_F(DotenvFile, ReadErrors) {
  const std::string missing = (dir_ / "absent").string();
  auto got = dotenv::Read(missing);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().What(), "open " + missing + ": no such file or directory");

  auto dir = dotenv::Read(dir_.string());
  ASSERT_FALSE(dir.has_value());
  EXPECT_EQ(dir.error().What(), "read " + dir_.string() + ": is a directory");

  const std::string path = Write("OK=1\nbroken line\n");
  auto bad = dotenv::Read(path);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().What(), path + ": line 2: invalid variable name");
}

TEST_F(DotenvFile, LoadKeepsOutsideVariablesAndLastFileEntryWins) {
  ::setenv("NORVO_DOTENV_T_OUTSIDE", "from env", 1);
  ::setenv("NORVO_DOTENV_T_EMPTY", "", 1);
  ::unsetenv("NORVO_DOTENV_T_NEW");
  ::unsetenv("NORVO_DOTENV_T_TWICE");
  const std::string path = Write(
      "NORVO_DOTENV_T_OUTSIDE=from file\n"
      "NORVO_DOTENV_T_EMPTY=from file\n"
      "NORVO_DOTENV_T_NEW=\"new value\"\n"
      "NORVO_DOTENV_T_TWICE=first\n"
      "NORVO_DOTENV_T_TWICE=second\n");
  ASSERT_TRUE(dotenv::Load(path).has_value());
  EXPECT_STREQ(std::getenv("NORVO_DOTENV_T_OUTSIDE"), "from env");
  EXPECT_STREQ(std::getenv("NORVO_DOTENV_T_EMPTY"), "");  // set though empty: still wins
  EXPECT_STREQ(std::getenv("NORVO_DOTENV_T_NEW"), "new value");
  EXPECT_STREQ(std::getenv("NORVO_DOTENV_T_TWICE"), "second");
}

TEST_F(DotenvFile, MalformedFileSetsNothing) {
  ::unsetenv("NORVO_DOTENV_T_BEFORE");
  const std::string path = Write("NORVO_DOTENV_T_BEFORE=1\n'oops\n");
  EXPECT_FALSE(dotenv::Load(path).has_value());
  EXPECT_EQ(std::getenv("NORVO_DOTENV_T_BEFORE"), nullptr);
}

}  // namespace
