/*
 * Checks how the JSON catalogue is flattened into one list of texts, each with its language,
 * scope, component and key, and which shapes are refused. The later tests look at the built-in
 * data itself: its texts are grouped by language and compared with English, and its seed hashes
 * are checked for their form.
 */
#include "app/catalogue/catalogue.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

namespace {

TEST(CatalogueParse, ReadsEveryTextWithItsPlace) {
  auto texts = catalogue::Parse(
      R"({"en": {"Backend": {"be": {"message_ok": "OK", "a.b": "100%% sure"}},
                 "Frontend": {"menu": {"home": "Home"}}},
          "pl": {}})");
  ASSERT_TRUE(texts) << texts.error().What();
  // The empty "pl" object is accepted and adds no entry. The indexes below also pin document
  // order: sorted keys would put "a.b" before "message_ok".
  ASSERT_EQ(texts->size(), 3u);
  EXPECT_EQ((*texts)[1].key, "a.b");
  EXPECT_EQ((*texts)[1].text, "100%% sure");
  EXPECT_EQ((*texts)[2].iso, "en");
  EXPECT_EQ((*texts)[2].scope, "Frontend");
  EXPECT_EQ((*texts)[2].component, "menu");
}

TEST(CatalogueParse, RefusesWhatDoesNotFitTheShape) {
  const std::string long_name(256, 'k');
  for (const std::string& bad : {
           std::string("not json"),
           std::string("[]"),
           std::string(R"({"en": []})"),
           std::string(R"({"en": {"Backend": "x"}})"),
           std::string(R"({"en": {"Backend": {"be": {"k": 1}}}})"),
           std::string(R"({"en": {"Backend": {"be": {"k": null}}}})"),
           std::string(R"({"en": {"Backend": {"": {"k": "v"}}}})"),
           std::string(R"({"en": {"Backend": {"be": {")") + long_name + R"(": "v"}}}})",
       }) {
    // Names the input in a failure message, since the cases share one assertion.
    SCOPED_TRACE(bad);
    EXPECT_FALSE(catalogue::Parse(bad));
  }
}

// Every language of the built-in file has the same places, so no language shows a bare key
// where another has a text.
TEST(CatalogueShipped, EveryLanguageHasTheSamePlaces) {
  using Place = std::tuple<std::string, std::string, std::string>;
  std::map<std::string, std::set<Place>> by_language;
  for (const auto& t : catalogue::Shipped()) {
    EXPECT_FALSE(t.text.empty()) << t.iso << " " << t.component << "." << t.key;
    by_language[t.iso].insert({t.scope, t.component, t.key});
  }
  ASSERT_TRUE(by_language.contains("en"));
  ASSERT_TRUE(by_language.contains("pl"));
  // The assertion on "en" above keeps this operator[] from adding an empty set to compare with.
  for (const auto& [iso, places] : by_language) EXPECT_EQ(places, by_language["en"]) << iso;
}

TEST(CatalogueShipped, SeedHashesAreSha256Hex) {
  ASSERT_FALSE(catalogue::SeedHashes().empty());
  for (const auto& h : catalogue::SeedHashes()) {
    // A SHA-256 digest has 32 bytes, at two hexadecimal digits each.
    EXPECT_EQ(h.text.size(), 64u) << h.key;
    EXPECT_EQ(h.text.find_first_not_of("0123456789abcdef"), std::string::npos) << h.key;
  }
}

}  // namespace
