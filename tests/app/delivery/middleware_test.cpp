/*
 * Checks how a request gets its language: first the lang_id query parameter, then the cookie of
 * that name, then the first entry of Accept-Language, then the default language. A source that is
 * malformed or names no usable language passes the choice on to the next. The choice is made from
 * a copy of the languages held by the service, so a database change takes effect at the next
 * refresh and a lost database leaves the last copy in use.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/app/delivery/harness.hpp"

namespace {

using delivery_test::DeliveryTest;
using delivery_test::Get;

struct Case {
  std::string target;
  std::vector<http::HeaderField> headers;
  int64_t want;  // 0: no language chosen
};

TEST_F(DeliveryTest, LanguageStepOrderOfChoice) {
  // In the first row the query's 2 beats 3 from the cookie and de, also 3, from the header. %2B2
  // reaches the step as +2, which is refused, so the cookie decides.
  const std::vector<Case> cases = {
      {"/probe?lang_id=2", {{"Cookie", "lang_id=3"}, {"Accept-Language", "de"}}, 2},
      {"/probe?lang_id=abc", {{"Cookie", "lang_id=3"}}, 3},
      {"/probe?lang_id=0", {{"Cookie", "lang_id=3"}}, 3},
      {"/probe?lang_id=-1", {{"Cookie", "lang_id=3"}}, 3},
      {"/probe?lang_id=%2B2", {{"Cookie", "lang_id=3"}}, 3},
      {"/probe?lang_id=99", {{"Cookie", "lang_id=3"}}, 3},
      {"/probe?lang_id=4294967298", {{"Cookie", "lang_id=3"}}, 3},  // would wrap to 2
      {"/probe?lang_id=4", {{"Cookie", "lang_id=3"}}, 3},           // deleted
      {"/probe", {{"Cookie", "lang_id=3"}, {"Accept-Language", "pl"}}, 3},
      {"/probe", {{"Cookie", "lang_id=x"}, {"Accept-Language", "pl-PL,en;q=0.5"}}, 2},
      {"/probe", {{"Accept-Language", "fr-FR,pl;q=1.0"}}, 1},  // only fr is tried: deleted
      {"/probe", {{"Accept-Language", "PL"}}, 2},
      {"/probe", {}, 1},
      {"/probe?lang_id=3", {}, 3},  // inactive languages are accepted
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.target);
    const auto reply = Get(app_, tc.target, tc.headers);
    ASSERT_EQ(reply.status, 200);
    const auto& body = reply.body.as_object();
    ASSERT_TRUE(body.contains("langID"));
    EXPECT_EQ(body.at("langID").to_number<int64_t>(), tc.want);
    // Indexed by language id, so a row expecting 4 would read past the end.
    static const char* kIso[] = {"", "en", "pl", "de"};
    EXPECT_EQ(body.at("iso").as_string(), kIso[tc.want]);
  }
}

TEST_F(DeliveryTest, NoDefaultLanguageLeavesNothingSet) {
  db_.Exec("UPDATE norvo_language SET is_default = 0");
  // The step does not see the cleared default until the service renews its copy.
  ASSERT_TRUE(srv_.RefreshLanguages());
  const auto reply = Get(app_, "/probe", {{"Accept-Language", "es"}});
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(reply.body.as_object().empty());
  // Messages then fall back to their keys.
  EXPECT_EQ(Get(app_, "/api/v1/langs").body.at("message"), "message_ok");
}

// Returns the chosen language id, or 0 when none was chosen.
int64_t Chosen(http::App& app, std::string target, std::vector<http::HeaderField> headers = {}) {
  const auto body = Get(app, std::move(target), std::move(headers)).body.as_object();
  return body.contains("langID") ? body.at("langID").to_number<int64_t>() : 0;
}

TEST_F(DeliveryTest, ALanguageChangedInTheDatabaseIsChosenAfterTheNextRefresh) {
  langsService::LanguageRefresher refresher(srv_, std::chrono::milliseconds(20));
  ASSERT_EQ(Chosen(app_, "/probe"), 1);
  // The default changes last, so a copy that has it has the rest.
  db_.Exec(
      "UPDATE norvo_language SET deleted_at = NOW(6) WHERE id = 3; "
      "UPDATE norvo_language SET deleted_at = NULL, iso_code = 'FR' WHERE id = 4; "
      "UPDATE norvo_language SET is_default = (id = 2)");
  // The refresher works on its own schedule, so this asks again up to 500 times, 10 ms apart, and
  // stops once the new default 2 is seen.
  int64_t chosen = 0;
  for (int i = 0; i < 500 && (chosen = Chosen(app_, "/probe")) != 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(chosen, 2);
  EXPECT_EQ(Chosen(app_, "/probe?lang_id=3"), 2);  // deleted now: the default decides
  EXPECT_EQ(Chosen(app_, "/probe", {{"Accept-Language", "fr-CA"}}), 4);  // as the collation: FR
}

TEST_F(DeliveryTest, TheCopySurvivesTheDatabaseGoingAway) {
  // The rename makes queries for languages fail while the server stays reachable.
  db_.Exec("RENAME TABLE norvo_language TO norvo_language_gone");
  EXPECT_FALSE(srv_.RefreshLanguages());
  EXPECT_FALSE(srv_.LoadTranslations());
  EXPECT_EQ(Chosen(app_, "/probe?lang_id=3"), 3);
  EXPECT_EQ(Chosen(app_, "/probe", {{"Accept-Language", "pl"}}), 2);
  EXPECT_EQ(Chosen(app_, "/probe"), 1);
  // The operations of the service itself still read the database.
  EXPECT_EQ(Get(app_, "/api/v1/langs").status, 400);
  EXPECT_FALSE(srv_.GetLanguageById(2));
  db_.Exec("RENAME TABLE norvo_language_gone TO norvo_language");
}

TEST(LanguageCodes, ComparedAsTheColumnsCollationDoes) {
  struct Case {
    std::string_view stored, asked;
    bool same;
  };
  // Letter case and trailing spaces do not count; leading spaces do, and a prefix such as e is not
  // equal to en whichever side it is on.
  const Case cases[] = {
      {"pl", "pl", true},  {"PL", "pl", true},   {"pL", "Pl", true}, {"en", "en ", true},
      {"en ", "en", true}, {"en", " en", false}, {"e", "en", false}, {"en", "e", false},
      {"de", "dk", false}, {"", "", true},       {"*", "*", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(langsService::SameISOCode(c.stored, c.asked), c.same) << c.stored << "|" << c.asked;
  }
}

TEST(LanguageStepOffline, DatabaseUnavailableStillAnswers) {
  const langsService::LangService offline{langs::LangsRepo(db::Database())};
  http::App app;
  delivery_test::Install(app, offline, config::Config{});
  // All three sources name English, but this service never loaded a copy of the languages, so
  // nothing is chosen and the request goes on without a language.
  const auto probe =
      Get(app, "/probe?lang_id=1", {{"Cookie", "lang_id=1"}, {"Accept-Language", "en"}});
  EXPECT_EQ(probe.status, 200);
  EXPECT_TRUE(probe.body.as_object().empty());

  const auto langs = Get(app, "/api/v1/langs");
  EXPECT_EQ(langs.status, 400);
  EXPECT_EQ(boost::json::serialize(langs.body), R"({"message":"message_nok"})");
}

}  // namespace
