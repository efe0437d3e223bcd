/*
 * Runs valid and malformed byte strings through the UTF-8 check, and the valid ones through the
 * length count as well.
 */
#include "lib/utf8/utf8.hpp"

#include <gtest/gtest.h>

namespace {

TEST(UTF8, ValidAndLength) {
  struct Case {
    const char* name;
    std::string_view text;
    bool valid;
    // Counts characters, not bytes: the mixed case has 2 + 3 + 4 = 9 bytes but a length of 3.
    size_t length;  // when valid
  } cases[] = {
      {"empty", "", true, 0},
      {"ASCII", "abc", true, 3},
      {"two, three and four bytes", "\xc3\xb3\xe2\x82\xac\xf0\x9f\x98\x80", true, 3},
      {"Latin-1 byte", "caf\xe9", false, 0},
      {"stray continuation", "\x80", false, 0},
      {"truncated", "\xe2\x82", false, 0},
      {"overlong", "\xc0\xaf", false, 0},
      {"surrogate", "\xed\xa0\x80", false, 0},
      {"past U+10FFFF", "\xf4\x90\x80\x80", false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8::Valid(c.text), c.valid) << c.name;
    if (c.valid) {
      EXPECT_EQ(utf8::Length(c.text), c.length) << c.name;
    }
  }
}

}  // namespace
