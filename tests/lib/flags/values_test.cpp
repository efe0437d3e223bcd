#include "lib/flags/values.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

using std::chrono::nanoseconds;
using namespace std::chrono_literals;

TEST(ParseBool, AcceptsExactlyTheListedTexts) {
  for (const char* text : {"1", "t", "T", "TRUE", "true", "True"}) {
    auto v = flags::ParseBool(text);
    ASSERT_TRUE(v.has_value()) << text;
    EXPECT_TRUE(*v) << text;
  }
  for (const char* text : {"0", "f", "F", "FALSE", "false", "False"}) {
    auto v = flags::ParseBool(text);
    ASSERT_TRUE(v.has_value()) << text;
    EXPECT_FALSE(*v) << text;
  }
  for (const char* text : {"", "yes", "no", "tRUE", " true", "true ", "2", "on"}) {
    auto v = flags::ParseBool(text);
    ASSERT_FALSE(v.has_value()) << text;
    EXPECT_EQ(v.error().What(), "invalid boolean \"" + std::string(text) + "\"");
  }
}

TEST(ParseInt64, DecimalWithOptionalSignOnly) {
  struct Case {
    const char* text;
    std::optional<int64_t> want;
  };
  const Case cases[] = {
      {"0", 0},
      {"3000", 3000},
      {"+5", 5},
      {"-17", -17},
      {"007", 7},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"abc", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"1_000", std::nullopt},
      {"--1", std::nullopt},
  };
  for (const Case& c : cases) {
    auto v = flags::ParseInt64(c.text);
    if (c.want) {
      ASSERT_TRUE(v.has_value()) << c.text << ": " << v.error().What();
      EXPECT_EQ(*v, *c.want) << c.text;
    } else {
      EXPECT_FALSE(v.has_value()) << c.text;
    }
  }
  EXPECT_EQ(flags::ParseInt64("abc").error().What(), "invalid integer \"abc\"");
  EXPECT_EQ(flags::ParseInt64("9223372036854775808").error().What(),
            "integer out of range \"9223372036854775808\"");
}

TEST(ParseDuration, Forms) {
  struct Case {
    const char* text;
    nanoseconds want;
  };
  const Case cases[] = {
      {"0", 0ns},
      {"+0", 0ns},
      {"-0", 0ns},
      {"0s", 0ns},
      {"1h", 1h},
      {"90m", 90min},
      {"1h30m", 90min},
      {"1.5h", 90min},
      {"-1.5h", -90min},
      {"1h0.5m", 1h + 30s},
      {"300ms", 300ms},
      {"5us", 5us},
      {"5\xC2\xB5s", 5us},
      {"5\xCE\xBCs", 5us},
      {"7ns", 7ns},
      {".5s", 500ms},
      {"1.s", 1s},
      {"1.000000001s", 1s + 1ns},
      {"2h45m30.5s", 2h + 45min + 30s + 500ms},
      {"9223372036854775807ns", nanoseconds{std::numeric_limits<int64_t>::max()}},
      {"-9223372036854775808ns", nanoseconds{std::numeric_limits<int64_t>::min()}},
      // Fraction digits beyond int64 precision are ignored rather than overflowing.
      {"0.100000000000000000000001s", 100ms},
  };
  for (const Case& c : cases) {
    auto v = flags::ParseDuration(c.text);
    ASSERT_TRUE(v.has_value()) << c.text << ": " << v.error().What();
    EXPECT_EQ(v->count(), c.want.count()) << c.text;
  }
}

TEST(ParseDuration, Failures) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"", "invalid duration \"\""},
      {"-", "invalid duration \"-\""},
      {"60", "missing unit in duration \"60\""},
      {"1h30", "missing unit in duration \"1h30\""},
      {"1x", "unknown unit \"x\" in duration \"1x\""},
      {"1H", "unknown unit \"H\" in duration \"1H\""},
      {"1 h", "unknown unit \" h\" in duration \"1 h\""},
      {"h", "invalid duration \"h\""},
      {".s", "invalid duration \".s\""},
      {"1h-5m", "unknown unit \"h-\" in duration \"1h-5m\""},
      {"9223372036854775808ns", "duration out of range \"9223372036854775808ns\""},
      {"2562048h", "duration out of range \"2562048h\""},
      {"99999999999999999999s", "duration out of range \"99999999999999999999s\""},
      {"9223372036854775807ns1ns", "duration out of range \"9223372036854775807ns1ns\""},
      {"-9223372036854775808ns1ns", "duration out of range \"-9223372036854775808ns1ns\""},
  };
  for (const Case& c : cases) {
    auto v = flags::ParseDuration(c.text);
    ASSERT_FALSE(v.has_value()) << c.text << " gave " << v->count();
    EXPECT_EQ(v.error().What(), c.error);
  }
}

}  // namespace
