/*
 * Drives the language and translation routes through a whole application and compares the JSON
 * they answer. The fixture fills the test database and loads the texts once; afterwards
 * translations are served from the process-wide i18n store, so database changes show there only
 * after a reload. The list of active languages instead follows the database at once. A message
 * without a text in the store comes out as its key.
 */
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include "tests/app/delivery/harness.hpp"

namespace {

using delivery_test::DeliveryTest;
using delivery_test::Get;

std::string Items(const delivery_test::Reply& r) {
  return boost::json::serialize(r.body.at("items"));
}

TEST_F(DeliveryTest, ActiveLanguages) {
  // Here lang_id only picks the language of the message. Of the four languages, de is inactive and
  // fr deleted, which leaves en and pl.
  auto reply = Get(app_, "/api/v1/langs?lang_id=2");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body.at("message"), "Dobrze");
  EXPECT_EQ(reply.body.at("count"), 2);
  const auto& items = reply.body.at("items").as_array();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].at("iso_code"), "en");
  EXPECT_EQ(items[1].at("iso_code"), "pl");

  // With no active language the answer is still 200, with an empty array; English stays the
  // default, so the message is still OK.
  db_.Exec("UPDATE norvo_language SET active = 0");
  reply = Get(app_, "/api/v1/langs");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(boost::json::serialize(reply.body), R"({"message":"OK","items":[],"count":0})");
}

TEST_F(DeliveryTest, TranslationFilters) {
  // Texts of the inactive language 3 and the deleted language 4 are included. The comparison is of
  // the exact text, so the sorted order of scopes, components and keys counts too.
  const std::string whole = Items(Get(app_, "/api/v1/translations"));
  EXPECT_EQ(whole,
            R"({"1":{"Backend":{"be":{"langs_loaded":"Reloaded","message_ok":"OK",)"
            R"("translations_loaded":"Loaded"},"error":{"err_invalid_body":"Bad body"}},)"
            R"("Frontend":{"a,b":{"x":"comma"},"menu":{"home":"Home"}}},)"
            R"("2":{"Backend":{"be":{"message_ok":"Dobrze","translations_loaded":"Wczytano"}}},)"
            R"("3":{"Backend":{"be":{"message_ok":"Gut"}}},)"
            R"("4":{"Backend":{"be":{"message_ok":"Bien"}}}})");

  struct Case {
    std::string query;
    int status;
    std::string items;  // empty: no items member
  };
  // An unreadable lang_id such as abc turns all filtering off, so the other two parameters are
  // ignored. A component is one name, commas included: a,b matches, while error%2Cbe asks for a
  // component called error,be and finds nothing. 18446744073709551617 is 2^64 + 1, which would
  // wrap to language 1. Filters that match nothing give 400, not an empty 200.
  const std::vector<Case> cases = {
      {"lang_id=abc&scope=Nope&components=x", 200, whole},
      {"lang_id=1&scope=Frontend&components=a,b", 200,
       R"({"1":{"Frontend":{"a,b":{"x":"comma"}}}})"},
      {"lang_id=1&scope=Backend&components=error%2Cbe", 400, ""},
      {"lang_id=2&scope=Backend&components=be", 200,
       R"({"2":{"Backend":{"be":{"message_ok":"Dobrze","translations_loaded":"Wczytano"}}}})"},
      {"lang_id=1&scope=Frontend", 200,
       R"({"1":{"Frontend":{"a,b":{"x":"comma"},"menu":{"home":"Home"}}}})"},
      {"lang_id=99", 400, ""},
      {"lang_id=-1", 400, ""},
      {"lang_id=18446744073709551617", 400, ""},
      {"lang_id=2&scope=Frontend", 400, ""},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.query);
    const auto reply = Get(app_, "/api/v1/translations?" + tc.query);
    EXPECT_EQ(reply.status, tc.status);
    const auto& body = reply.body.as_object();
    // The message is in the request's language, chosen by the same lang_id.
    if (tc.status == 200) {
      EXPECT_TRUE(body.at("message") == "Loaded" || body.at("message") == "Wczytano");
      EXPECT_EQ(boost::json::serialize(body.at("items")), tc.items);
    } else {
      EXPECT_EQ(body.at("message"), "translations_not_loaded");
      EXPECT_FALSE(body.contains("items"));
    }
    EXPECT_FALSE(body.contains("count"));
  }
}

TEST_F(DeliveryTest, ReloadReplacesAndFailureKeeps) {
  db_.Exec(
      "DELETE FROM norvo_translations WHERE `key` = 'home';"
      "INSERT INTO norvo_translations VALUES (2, 1, 1, 'langs_loaded', 'Przeładowano')");
  ASSERT_EQ(i18n::TransStore().Get(1, "Frontend", "menu", "home").text, "Home");

  // Przeładowano was inserted after the fixture's load, so the message has to be looked up once
  // the reload is done.
  auto reply = Get(app_, "/api/v1/translations/reload?lang_id=2");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(boost::json::serialize(reply.body),
            R"({"message":"Przeładowano","items":{"status":"success"}})");
  EXPECT_TRUE(i18n::TransStore().Get(1, "Frontend", "menu", "home").err.has_value());

  // The same store, read through a service whose database is gone.
  const langsService::LangService offline{langs::LangsRepo(db::Database())};
  http::App app;
  delivery_test::Install(app, offline, cfg_);
  reply = Get(app, "/api/v1/translations/reload");
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(boost::json::serialize(reply.body), R"({"message":"langs_not_loaded"})");
  EXPECT_EQ(i18n::T___(2, "langs_loaded"), "Przeładowano");
}

TEST(TranslationsBeforeLoad, EmptyStore) {
  // The store is shared by the tests of the process, so it is emptied here, and the DeliveryTest
  // fixture is not used because it would load the texts.
  ASSERT_TRUE(i18n::TransStore().LoadTranslations({}));
  testdb::TestDatabase db;
  db.Exec(testdb::kLanguages);
  db.Exec(delivery_test::kFixture);
  const langsService::LangService srv{langs::LangsRepo(db::Database(db.Pool()))};
  http::App app;
  delivery_test::Install(app, srv, config::Config{});

  auto reply = Get(app, "/api/v1/translations");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(boost::json::serialize(reply.body), R"({"message":"translations_loaded","items":{}})");
  reply = Get(app, "/api/v1/translations?lang_id=1");
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(boost::json::serialize(reply.body), R"({"message":"translations_not_loaded"})");
}

}  // namespace
