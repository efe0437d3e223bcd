/*
 * Checks environment loading at three levels: splitting a declaration into name and default,
 * converting one text into one field, and walking a whole record through its config::Schema. The
 * sample records are followed by their Schema specialisations at global scope, since a template of
 * namespace config cannot be specialised inside the unnamed namespace. The record tests run with
 * an emptied environment, so a field takes its declared default unless the test calls Set.
 */
#include "app/config/env.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/config/isolated_env.hpp"

namespace {

struct Inner {
  int64_t N = 0;
  std::string Label;
};

struct Outer {
  std::string Before;
  Inner In;
  std::string After;
};

// The unsupported double stands between two strings, so a test can see what the walk filled before
// it and left alone after it.
struct Odd {
  std::string First;
  double Ratio = 0;
  std::string Last;
};

struct OddList {
  std::vector<int64_t> Ids;
};

}  // namespace

template <>
struct config::Schema<Inner> {
  static constexpr std::array kFields{
      config::field<&Inner::N>("N", "INNER_N,1"),
      config::field<&Inner::Label>("Label", ",inner"),
  };
};

template <>
struct config::Schema<Outer> {
  static constexpr std::array kFields{
      config::field<&Outer::Before>("Before", "BEFORE,b"),
      config::field<&Outer::In>("In"),
      config::field<&Outer::After>("After", "AFTER,a"),
  };
};

template <>
struct config::Schema<Odd> {
  static constexpr std::array kFields{
      config::field<&Odd::First>("First", ",f"),
      config::field<&Odd::Ratio>("Ratio", "RATIO,0.5"),
      config::field<&Odd::Last>("Last", ",l"),
  };
};

template <>
struct config::Schema<OddList> {
  static constexpr std::array kFields{config::field<&OddList::Ids>("Ids", "IDS,1,2")};
};

namespace {

TEST(ParseEnvTag, SplitsAtFirstComma) {
  struct Case {
    const char* declaration;
    const char* name;
    std::optional<std::string> default_value;
  };
  // No comma means no default, but "X," has one, the empty string. Later commas belong to the
  // default, so a list such as en,pl stays whole.
  const Case cases[] = {
      {"", "", std::nullopt},
      {"SERVER_PORT", "SERVER_PORT", std::nullopt},
      {"SERVER_PORT,3000", "SERVER_PORT", "3000"},
      {",10", "", "10"},
      {"X,", "X", ""},
      {"I18N_LANGS,en,pl", "I18N_LANGS", "en,pl"},
  };
  for (const Case& c : cases) {
    const config::EnvTag tag = config::parseEnvTag(c.declaration);
    EXPECT_EQ(tag.name, c.name) << c.declaration;
    EXPECT_EQ(tag.default_value, c.default_value) << c.declaration;
  }
}

TEST(SetValue, ConversionErrorsNameTheVariable) {
  int64_t n = 7;
  auto status = config::setValue(n, "1.5", "SOME_VAR");
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().What(), "env SOME_VAR: invalid integer \"1.5\"");
  EXPECT_EQ(n, 7);  // a failed conversion leaves the field alone

  // The parts around the commas are empty and yield no elements; the successful conversion
  // replaces the old content instead of appending to it.
  std::vector<std::string> list{"stale"};
  ASSERT_TRUE(config::setValue(list, ",,", "L").has_value());
  EXPECT_TRUE(list.empty());

  double ratio = 0;
  EXPECT_EQ(config::setValue(ratio, "1", "R").error().What(), "unsupported type float64 for env R");
  std::vector<int> ints;
  EXPECT_EQ(config::setValue(ints, "1", "I").error().What(),
            "unsupported slice type int32 for env I");
}

class LoadStructTest : public config_test::IsolatedEnv {};

TEST_F(LoadStructTest, NestedRecordIsWalkedAndItsFailureEndsTheOuterWalk) {
  Outer ok;
  ASSERT_TRUE(config::loadStruct(ok).has_value());
  EXPECT_EQ(ok.Before, "b");
  EXPECT_EQ(ok.In.N, 1);
  EXPECT_EQ(ok.In.Label, "inner");
  EXPECT_EQ(ok.After, "a");

  // INNER_N is the first field of the nested record, so its failure leaves Label without its
  // default and After untouched, while Before keeps the value already written: nothing is rolled
  // back.
  Set({{"INNER_N", "many"}});
  Outer bad;
  auto status = config::loadStruct(bad);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().What(), "env INNER_N: invalid integer \"many\"");
  EXPECT_EQ(bad.Before, "b");
  EXPECT_EQ(bad.In.Label, "");
  EXPECT_EQ(bad.After, "");
}

TEST_F(LoadStructTest, UnsupportedKindsStopTheWalkEvenFromADefault) {
  Odd odd;
  // RATIO is unset, so the declared 0.5 is what gets converted, and the type is refused although
  // the text is a valid number.
  auto status = config::loadEnv(odd);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().What(), "unsupported type float64 for env RATIO");
  EXPECT_EQ(odd.First, "f");
  EXPECT_EQ(odd.Last, "");

  OddList list;
  EXPECT_EQ(config::loadStruct(list).error().What(), "unsupported slice type int64 for env IDS");
}

}  // namespace
