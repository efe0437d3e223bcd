/*
 * Exercises a translation store of its own in each test: single lookups, filtered extracts,
 * reloads and the JSON form. The catalogue is nested by language, scope, component and key, and a
 * lookup goes down those levels and stops at the first one that fails. A reload swaps the whole
 * catalogue, while results handed out earlier keep the old one. The last test relies on this by
 * reading from several threads during reloads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/utils/i18n/i18n.hpp"
#include "tests/app/utils/i18n/fixture.hpp"

namespace {

using i18n_test::Row;
using i18n_test::Rows;

struct GetCase {
  uint64_t lang;
  std::string scope, component, key;
  // On a failed lookup this is the diagnostic, which names the value that was not found; the error
  // itself stays a plain constant.
  std::string text;
  const errors::Error* err;  // null: found
};

TEST(TranslationsStoreTest, GetChecksEachLevelInOrder) {
  i18n::TranslationsStore store;
  ASSERT_TRUE(store.LoadTranslations(Rows()));
  // Levels are checked from language to key, and each is tested for being empty and then for being
  // known before the next is looked at. So {1, "Nope", "", ""} reports the unknown scope and not
  // the empty component.
  const std::vector<GetCase> cases = {
      {1, "Backend", "be", "message_ok", "OK", nullptr},
      {1, "Backend", "be", "nulled", "", nullptr},
      {1, "Backend", "be", "percent", "100%% sure", nullptr},  // Get does not format
      {0, "", "", "", "lang_id_empty", &i18n::ErrLangIsoEmpty},
      {0, "Backend", "be", "message_ok", "lang_id_empty", &i18n::ErrLangIsoEmpty},
      {3, "Backend", "be", "message_ok", "lang_id_not_in_cache: 3",
       &i18n::ErrLangIsoNotFoundInCache},
      {1, "", "be", "message_ok", "scope_empty", &i18n::ErrScopeEmpty},
      {1, "Nope", "", "", "scope_not_in_cache: Nope", &i18n::ErrScopeNotFoundInCache},
      {1, "Backend", "", "x", "component_empty", &i18n::ErrComponentEmpty},
      {1, "Backend", "auth", "", "component_not_in_cache: auth",
       &i18n::ErrComponentNotFoundInCache},
      {1, "Backend", "be", "", "key_empty", &i18n::ErrKeyEmpty},
      {1, "Backend", "be", "missing", "key_invalid_in_cache: missing",
       &i18n::ErrKeyNotFoundInCache},
      // A key of one language is not found through another.
      {2, "Backend", "error", "err_invalid_body", "component_not_in_cache: error",
       &i18n::ErrComponentNotFoundInCache},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(testing::Message()
                 << tc.lang << "/" << tc.scope << "/" << tc.component << "/" << tc.key);
    const auto got = store.Get(tc.lang, tc.scope, tc.component, tc.key);
    EXPECT_EQ(got.text, tc.text);
    if (tc.err == nullptr) {
      EXPECT_FALSE(got.err.has_value());
    } else {
      ASSERT_TRUE(got.err.has_value());
      // The plain value itself, not a wrapper carrying the diagnostic.
      EXPECT_TRUE(got.err->SameAs(*tc.err));
    }
  }
}

TEST(TranslationsStoreTest, ReloadReplacesTheWholeCatalogue) {
  i18n::TranslationsStore store;
  ASSERT_TRUE(store.LoadTranslations(Rows()));
  // Language 0 asks for the complete catalogue.
  const auto before = store.GetTranslations(0, "", {});
  ASSERT_TRUE(before);

  // Language 1 is absent from the new rows and has to disappear; a merge would have kept it.
  ASSERT_TRUE(store.LoadTranslations({Row(2, "Backend", "be", "message_ok", "Nowe")}));
  EXPECT_TRUE(
      store.Get(1, "Backend", "be", "message_ok").err->SameAs(i18n::ErrLangIsoNotFoundInCache));
  EXPECT_EQ(store.Get(2, "Backend", "be", "message_ok").text, "Nowe");
  // A result taken before the reload still shows the old catalogue.
  EXPECT_EQ(before->at(2)->at("Backend")->at("be")->at("message_ok"), "Dobrze");
  // The three are languages 1, 2 and 10 of the first load.
  EXPECT_EQ(before->size(), 3u);

  ASSERT_TRUE(store.LoadTranslations({}));
  EXPECT_TRUE(
      store.Get(2, "Backend", "be", "message_ok").err->SameAs(i18n::ErrLangIsoNotFoundInCache));
}

TEST(TranslationsStoreTest, GetTranslationsFilters) {
  i18n::TranslationsStore store;
  ASSERT_TRUE(store.LoadTranslations(Rows()));
  // This marks a case that must fail; it can't be mistaken for an expected result, as those are
  // JSON objects.
  const std::string kRefused = "refused";
  // Two cases share this text: no component filter, and both components named in reverse order.
  // The order of the request therefore does not affect the output.
  const std::string lang1_backend =
      R"({"1":{"Backend":{"be":{"message_ok":"OK","nulled":"","percent":"100%% sure"},)"
      R"("error":{"a.b":"two points","err_invalid_body":"Invalid body"}}}})";
  struct Case {
    uint64_t lang;
    std::string scope;
    std::vector<std::string> components;
    std::string json;
  };
  // One unknown component refuses the whole request instead of giving a partial result. "error,be"
  // is taken as a single name and is not split at the comma.
  const std::vector<Case> cases = {
      // langID 0 ignores scope and components.
      {0,
       "Backend",
       {"nope"},
       R"({"1":{"Backend":{"be":{"message_ok":"OK","nulled":"","percent":"100%% sure"},)"
       R"("error":{"a.b":"two points","err_invalid_body":"Invalid body"}},)"
       R"("Frontend":{"menu":{"home":"Home"}}},)"
       R"("10":{"Backend":{"be":{"message_ok":"Ten"}}},)"
       R"("2":{"Backend":{"be":{"message_ok":"Dobrze"}}}})"},
      // An empty scope ignores components.
      {2, "", {"nope"}, R"({"2":{"Backend":{"be":{"message_ok":"Dobrze"}}}})"},
      {1, "Frontend", {}, R"({"1":{"Frontend":{"menu":{"home":"Home"}}}})"},
      {1, "Backend", {}, lang1_backend},
      {1, "Backend", {"error", "be"}, lang1_backend},
      {1,
       "Backend",
       {"error"},
       R"({"1":{"Backend":{"error":{"a.b":"two points","err_invalid_body":"Invalid body"}}}})"},
      {1, "Backend", {"error", "missing"}, kRefused},
      {1, "Backend", {"error,be"}, kRefused},
      {1, "Missing", {}, kRefused},
      {3, "", {}, kRefused},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(testing::Message() << tc.lang << "/" << tc.scope << "/" << tc.components.size());
    const auto got = store.GetTranslations(tc.lang, tc.scope, tc.components);
    if (tc.json == kRefused) {
      ASSERT_FALSE(got);
      // The refusal does not tell which level failed; the same error covers an unknown language,
      // scope or component.
      EXPECT_TRUE(got.error().SameAs(i18n::ErrInvalidTranslationArguments));
      EXPECT_EQ(got.error().What(), "invalid translation arguments");
    } else {
      ASSERT_TRUE(got);
      EXPECT_EQ(i18n::ToJSON(*got), tc.json);
    }
  }
}

TEST(TranslationsStoreTest, JSONOrdersMembersAsTextAndEscapes) {
  i18n::TranslationsStore store;
  ASSERT_TRUE(store.LoadTranslations({
      Row(10, "S", "c", "k", "ten"),
      Row(2, "S", "c", "b", "quote \" back \\ nl \n tab \t \x01 zażółć"),
      Row(2, "S", "c", "a", std::nullopt),
  }));
  const auto all = store.GetTranslations(0, "", {});
  ASSERT_TRUE(all);
  // Language ids are ordered as text, so "10" comes before "2". A missing text is written as an
  // empty string, control characters are escaped, and the Polish letters stay as UTF-8.
  EXPECT_EQ(i18n::ToJSON(*all),
            "{\"10\":{\"S\":{\"c\":{\"k\":\"ten\"}}},"
            "\"2\":{\"S\":{\"c\":{\"a\":\"\",\"b\":\"quote \\\" back \\\\ nl \\n tab \\t \\u0001 "
            "zażółć\"}}}}");
  EXPECT_EQ(i18n::ToJSON({}), "{}");
}

TEST(TranslationsStoreTest, ReadersNeverSeeAHalfLoadedCatalogue) {
  // All 200 rows carry the same text, so a mixture of two loads shows up as differing texts and a
  // partial load as a wrong count.
  auto catalogue = [](const std::string& text) {
    std::vector<model::Translation> rows;
    for (int i = 0; i < 200; ++i) rows.push_back(Row(1, "S", "c", "k" + std::to_string(i), text));
    return rows;
  };
  const auto a = catalogue("A");
  const auto b = catalogue("B");
  i18n::TranslationsStore store;
  ASSERT_TRUE(store.LoadTranslations(a));

  std::atomic<bool> done{false};
  std::atomic<int> mixed{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&] {
      while (!done) {
        const auto snapshot = store.GetTranslations(1, "S", {});
        // Language 1 and scope "S" exist in both catalogues, so a refusal means that a reader saw
        // the store in between.
        if (!snapshot) {
          ++mixed;
          continue;
        }
        // The reference stays valid during reloads because the snapshot shares ownership of its
        // maps for the whole pass.
        const auto& keys = *snapshot->at(1)->at("S")->at("c");
        const std::string& first = keys.begin()->second;
        for (const auto& [key, text] : keys) {
          if (text != first || keys.size() != 200) ++mixed;
        }
      }
    });
  }
  // The loop starts with B on top of the A loaded above and then alternates, so each load changes
  // every text under the readers.
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(store.LoadTranslations(i % 2 ? a : b));
  // The flag has to be set before the joins, since the readers loop until they see it.
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(mixed, 0);
}

}  // namespace
