/*
 * Runs the language service against a test database built from db/seed.sql and checks what reaches
 * the translation store behind i18n::T___. A load first runs the sync given to the service, which
 * brings the built-in catalogue into the tables, and then fills the store from them. If the sync
 * or the database fails, the store keeps the texts it had. The tests share that one store, so each
 * puts in the texts it relies on and ends by loading an empty set.
 */
#include "app/service/langsService/lang_service.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/catalogue/sync.hpp"
#include "app/upgrade/upgrade.hpp"
#include "app/utils/i18n/i18n.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "tests/app/utils/i18n/fixture.hpp"
#include "tests/support/testdb/testdb.hpp"

namespace {

// The path starts at the source folder fixed at build time, so the working folder does not matter.
// A file that cannot be opened gives an empty string, not an error, which is why SeedTest asserts
// that the seed is not empty.
std::string ReadSeed() {
  std::ifstream in(std::string(NORVO_SOURCE_DIR) + "/db/seed.sql");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every message key the service sends today.
std::vector<std::string> MessageKeys() {
  std::vector<std::string> keys = {
      "message_ok",
      "message_nok",
      "langs_loaded",
      "langs_not_loaded",
      "translations_loaded",
      "translations_not_loaded",
      std::string(responseErrors::kInternalServerErrorKey),
      "auth.auth_registration_successful",
      "auth.auth_logged_out_successfully",
      "auth.auth_if_account_exists",
      "auth.auth_password_reset_successfully",
      "product_description.successfully_updated_fields",
  };
  // Error keys come from the catalogue itself, so an error added there is checked for translations
  // without a change here.
  for (const auto& entry : responseErrors::Catalogue()) keys.emplace_back(entry.key);
  for (const char* k :
       {"verification_subject", "verification_title", "password_reset_subject",
        "password_reset_title", "admin_notification_title", "greeting", "verification_message1",
        "verify_button", "password_reset_message1", "reset_button", "or_copy", "verification_note",
        "ignore", "warning_title", "password_reset_warning", "ignore_reset", "footer"}) {
    // The list holds only the endings: "greeting" becomes "email.email_greeting".
    keys.push_back(std::string("email.email_") + k);
  }
  return keys;
}

// The demo languages of db/seed.sql get every message from the built-in catalogue on the first
// load; the seed and the load both run twice without failing or changing anything.
TEST(SeedTest, LoadsTwiceAndTranslatesEveryMessage) {
  testdb::TestDatabase db;
  const std::string seed = ReadSeed();
  ASSERT_FALSE(seed.empty());
  db.Exec(seed);
  db.Exec(seed);
  ASSERT_TRUE(upgrade::Run(*db.Pool()));

  const langsService::LangService srv{langs::LangsRepo(db::Database(db.Pool())),
                                      catalogue::Syncer(db::Database(db.Pool()))};
  ASSERT_TRUE(srv.LoadTranslations());
  // Called directly because the service's load reports only success or failure, while this returns
  // the counts. The load above has already written the catalogue, so a second pass must find
  // nothing to do; the sum is zero only if all three counts are.
  auto again = catalogue::Sync(*db.Pool(), catalogue::Shipped());
  ASSERT_TRUE(again) << again.error().What();
  EXPECT_EQ(again->inserted + again->updated + again->kept, 0u);

  auto def = srv.GetDefaultLanguage();
  ASSERT_TRUE(def);
  // The ids matter as well as the codes: the lookups below pass 1 for English and 2 for Polish.
  EXPECT_EQ(def->ID, 1u);
  EXPECT_EQ(def->ISOCode, "en");
  auto pl = srv.GetLanguageByISOCode("pl");
  ASSERT_TRUE(pl);
  EXPECT_EQ(pl->ID, 2u);

  for (const auto& key : MessageKeys()) {
    SCOPED_TRACE(key);
    const std::string en = i18n::T___(1, key);
    const std::string polish = i18n::T___(2, key);
    // A lookup without a translation gives back the key itself, so a text equal to its key counts
    // as missing.
    EXPECT_NE(en, key);
    EXPECT_NE(polish, key);
    EXPECT_FALSE(en.empty());
    EXPECT_FALSE(polish.empty());
  }
  // The loop would also pass if language 2 held English texts; one known Polish sentence rules
  // that out.
  EXPECT_EQ(i18n::T___(2, "error.err_user_not_found"), "Nie znaleziono użytkownika");

  const auto all = i18n::TransStore().GetTranslations(0, "", {});
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2u);
  // Both languages carry the same keys.
  EXPECT_EQ(all->at(1)->at("Backend")->size(), all->at(2)->at("Backend")->size());
  for (const auto& [component, keys] : *all->at(1)->at("Backend")) {
    EXPECT_EQ(keys->size(), all->at(2)->at("Backend")->at(component)->size()) << component;
  }
  ASSERT_TRUE(i18n::TransStore().LoadTranslations({}));
}

TEST(LangServiceTest, FailedLoadKeepsTheCatalogue) {
  // This text is the witness: it can still be read at the end only if neither failed call cleared
  // or replaced the store.
  ASSERT_TRUE(i18n::TransStore().LoadTranslations(
      {i18n_test::Row(1, "Backend", "be", "message_ok", "kept")}));

  const langsService::LangService offline{langs::LangsRepo(db::Database())};
  EXPECT_FALSE(offline.LoadTranslations());
  EXPECT_FALSE(offline.ReloadTranslations());
  EXPECT_EQ(i18n::T___(1, "message_ok"), "kept");
  EXPECT_FALSE(offline.GetDefaultLanguage());
  ASSERT_TRUE(i18n::TransStore().LoadTranslations({}));
}

// A sync that failed may have left the tables with part of the catalogue: nothing of them is
// served, and the next load runs the sync again and serves the whole catalogue.
TEST(LangServiceTest, AFailedSyncIsRunAgainBeforeTheCatalogueIsServed) {
  testdb::TestDatabase db;
  db.Exec(ReadSeed());
  ASSERT_TRUE(upgrade::Run(*db.Pool()));
  ASSERT_TRUE(i18n::TransStore().LoadTranslations(
      {i18n_test::Row(1, "Backend", "be", "message_ok", "kept")}));
  int syncs = 0;
  const catalogue::Syncer sync(db::Database(db.Pool()));
  // The lambda holds `syncs` and `sync` by reference, so both are declared before the service and
  // outlive it.
  const langsService::LangService srv{langs::LangsRepo(db::Database(db.Pool())),
                                      [&]() -> errors::Status {
                                        // Call 1 fails before the real sync is reached; call 2
                                        // makes `syncs` 2 and goes through to it.
                                        if (++syncs == 1) return errors::Fail(errors::New("1213"));
                                        return sync();
                                      }};
  EXPECT_FALSE(srv.LoadTranslations());
  EXPECT_EQ(i18n::T___(1, "message_ok"), "kept");
  ASSERT_TRUE(srv.LoadTranslations());
  EXPECT_EQ(syncs, 2);
  // "OK" in place of "kept" shows that the second load replaced the store's content with the
  // catalogue's.
  EXPECT_EQ(i18n::T___(1, "message_ok"), "OK");
  ASSERT_TRUE(i18n::TransStore().LoadTranslations({}));
}

}  // namespace
