/*
 * Checks the text parsers behind the language choice and the translation filter.
 */
#include <gtest/gtest.h>

#include "app/delivery/middleware/language.hpp"
#include "app/delivery/web/api/lang_handler.hpp"

namespace {

TEST(ParseTest, AcceptLanguage) {
  // Only the first entry counts, cut at a hyphen or semicolon and put in lower case. An underscore
  // does not cut, and an empty first entry gives nothing even if another follows.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"en-US,en;q=0.9", "en"},
      {"PL", "pl"},
      {" de-DE ; q=0.8 , fr", "de"},
      {"*", "*"},
      {"en_GB", "en_gb"},
      {"", ""},
      {",en", ""},
      {"  ", ""},
      {";q=1", ""},
  };
  for (const auto& [header, want] : cases) {
    EXPECT_EQ(middleware::parseAcceptLanguage(header), want) << header;
  }
}

TEST(ParseTest, LangIDs) {
  const std::vector<std::pair<std::string, std::optional<uint32_t>>> step = {
      {"2", 2},           {"0", 0},   {"4294967295", 4294967295u},
      {"4294967296", {}}, {"-1", {}}, {"+1", {}},
      {" 1", {}},         {"1 ", {}}, {"", {}},
      {"0x1", {}},        {"007", 7},
  };
  for (const auto& [text, want] : step) EXPECT_EQ(middleware::parseLangID(text), want) << text;

  // Here text that is no number gives 0, which means no filter, while a negative or too large
  // number gives nullopt, which the route refuses: abc lists everything, -1 is answered with 400.
  const std::vector<std::pair<std::string, std::optional<uint64_t>>> query = {
      {"", 0},
      {"abc", 0},
      {"1x", 0},
      {"12", 12},
      {"+3", 3},
      {"-0", 0},
      {"-1", {}},
      {"--1", 0},
      {"99999999999999999999", {}},
      {"9223372036854775807", 9223372036854775807u},
  };
  for (const auto& [text, want] : query) EXPECT_EQ(api::ParseLangIDQuery(text), want) << text;
}

}  // namespace
