/*
 * Runs the language repository against a test database that SetUp fills with kFixture, so the
 * expected ids can be read off the rows above. The tests cover single lookups, full column
 * mapping, the active list, and translations joined to their related records. They also separate
 * three outcomes: a missing record gives ErrRecordNotFound, an empty list is a success, and a
 * database failure keeps its own error.
 */
#include "app/langs/langs_repo.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/db/db.hpp"
#include "lib/tz/tz.hpp"
#include "tests/support/testdb/testdb.hpp"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Ids are chosen so that the lowest one is deleted, one default is inactive, and two codes repeat.
constexpr const char* kFixture = R"sql(
INSERT INTO norvo_language
  (id, created_at, updated_at, deleted_at, name, iso_code, lang_code, date_format,
   date_format_short, rtl, is_default, active, flag) VALUES
  (1, '2025-01-01 10:00:00', NULL, '2025-02-01 10:00:00', 'Deutsch', 'de', 'de-DE', 'd.m.Y',
   'd.m', 0, 1, 1, 'de'),
  (2, '2025-01-02 10:00:00.25', '2025-01-03 11:00:00', NULL, 'English', 'en', 'en-US', 'm/d/Y',
   'm/d', 0, 0, 1, 'gb'),
  (3, '2025-01-02 10:00:00', NULL, NULL, 'Polski', 'pl', 'pl-PL', 'd.m.Y', 'd.m', 0, 1, 0, 'pl'),
  (4, '2025-01-02 10:00:00', NULL, NULL, 'Français', 'fr', 'fr-FR', 'd/m/Y', 'd/m', 0, 1, 1, 'fr'),
  (5, '2025-01-02 10:00:00', NULL, NULL, 'Polski 2', 'pl', 'pl-PL', 'd.m.Y', 'd.m', 1, 0, 1, 'pl');
INSERT INTO norvo_scopes (id, name) VALUES (1, 'Backend');
INSERT INTO norvo_components (id, name) VALUES (1, 'be'), (2, 'error');
INSERT INTO norvo_translations (lang_id, scope_id, component_id, `key`, data) VALUES
  (2, 1, 1, 'message_ok', 'OK'),
  (2, 1, 2, 'err_x', NULL),
  (1, 1, 1, 'message_ok', 'Gut');
)sql";

class LangsRepoTest : public ::testing::Test {
 protected:
  void SetUp() override { db_.Exec(kFixture); }

  // A failed lookup is recorded without ending the test and yields 0, an id no fixture row has, so
  // the caller's comparison fails as well.
  uint64_t IdOf(const errors::Result<view::Language>& lang) {
    EXPECT_TRUE(lang) << lang.error().What();
    return lang ? lang->ID : 0;
  }

  // Must stay declared before repo_, whose initializer calls db_.Pool(); members are built in
  // declaration order and destroyed in reverse.
  testdb::TestDatabase db_;
  langs::LangsRepo repo_{db::Database(db_.Pool())};
};

TEST_F(LangsRepoTest, SingleLanguageLookups) {
  EXPECT_EQ(IdOf(repo_.GetById(2)), 2u);
  EXPECT_EQ(IdOf(repo_.GetById(3)), 3u);          // inactive is still found
  EXPECT_EQ(IdOf(repo_.GetById(0)), 2u);          // no condition: lowest non-deleted id
  EXPECT_EQ(IdOf(repo_.GetByISOCode("pl")), 3u);  // lowest id of the two
  EXPECT_EQ(IdOf(repo_.GetByISOCode("")), 2u);    // no condition
  EXPECT_EQ(IdOf(repo_.GetDefault()), 3u);        // two defaults (and one deleted): lowest id

  // Id 1 and code 'de' exist but are deleted, while 99 and 'xx' were never inserted. Both kinds of
  // miss must give the same error.
  for (auto lookup :
       {repo_.GetById(1), repo_.GetByISOCode("de"), repo_.GetById(99), repo_.GetByISOCode("xx")}) {
    ASSERT_FALSE(lookup);
    EXPECT_TRUE(errors::Is(lookup.error(), sql::ErrRecordNotFound)) << lookup.error().What();
  }
}

TEST_F(LangsRepoTest, ReadsEveryColumn) {
  ::setenv("TZ", "UTC0", 1);
  // The fixture's dates carry no zone, so the UTC times expected below hold only if they are read
  // as UTC. TZ is unset and reloaded right after the read, before any assertion can leave the test
  // early.
  tz::Reload();
  auto en = repo_.GetByISOCode("en");
  ::unsetenv("TZ");
  tz::Reload();
  ASSERT_TRUE(en);
  view::Language want;
  want.ID = 2;
  // The row's '10:00:00.25' has to keep its fraction, which is 250 ms.
  want.CreatedAt = sys_days{2025y / 1 / 2} + 10h + 250ms;
  want.UpdatedAt = sys_days{2025y / 1 / 3} + 11h;
  want.Name = "English";
  want.ISOCode = "en";
  want.LangCode = "en-US";
  want.DateFormat = "m/d/Y";
  want.DateFormatShort = "m/d";
  want.Flag = "gb";
  want.Active = true;
  // DeletedAt, RTL and IsDefault stay at their defaults in want, matching the row's NULL and
  // zeros.
  EXPECT_EQ(*en, want);
  // Row 2 has 0 for rtl and is_default and 1 for active, so rows 5 and 3 supply the opposite
  // values.
  EXPECT_TRUE(repo_.GetById(5)->RTL);
  EXPECT_TRUE(repo_.GetById(3)->IsDefault);
  EXPECT_FALSE(repo_.GetById(3)->Active);
}

TEST_F(LangsRepoTest, ActiveListAndEmptyOutcomes) {
  auto active = repo_.GetActive();
  ASSERT_TRUE(active);
  std::vector<uint64_t> ids;
  for (const auto& l : *active) ids.push_back(l.ID);
  // Sorting keeps the test independent of the order in which the rows come back.
  std::sort(ids.begin(), ids.end());
  // Row 1 is active but deleted and row 3 is inactive, which leaves 2, 4 and 5.
  EXPECT_EQ(ids, (std::vector<uint64_t>{2, 4, 5}));

  db_.Exec("UPDATE norvo_language SET active = 0, is_default = 0");
  active = repo_.GetActive();
  ASSERT_TRUE(active);
  EXPECT_TRUE(active->empty());
  auto none = repo_.GetDefault();
  ASSERT_FALSE(none);
  EXPECT_TRUE(errors::Is(none.error(), sql::ErrRecordNotFound));
}

TEST_F(LangsRepoTest, TranslationsWithRelatedRecords) {
  auto all = repo_.GetAllTranslations();
  ASSERT_TRUE(all) << all.error().What();
  ASSERT_EQ(all->size(), 3u);
  auto find = [&](uint64_t lang, std::string_view key) -> const model::Translation& {
    auto it = std::find_if(all->begin(), all->end(),
                           [&](const auto& t) { return t.LangID == lang && t.Key == key; });
    // There is no element to return a reference to, so the throw ends the test as failed. The
    // references handed out point into all and live as long as it does.
    if (it == all->end()) throw std::runtime_error("translation missing");
    return *it;
  };
  const model::Translation& ok = find(2, "message_ok");
  EXPECT_EQ(ok.Data, "OK");
  EXPECT_EQ(ok.Scope, (model::Scope{1, "Backend"}));
  EXPECT_EQ(ok.Component, (model::Component{1, "be"}));
  EXPECT_EQ(ok.Language.ID, 2u);
  EXPECT_EQ(ok.Language.ISOCode, "en");
  EXPECT_TRUE(ok.Language.Active);

  const model::Translation& null_data = find(2, "err_x");
  // A NULL in the data column reads as an unset value, not as an error.
  EXPECT_FALSE(null_data.Data);
  EXPECT_EQ(null_data.Component, (model::Component{2, "error"}));

  // The language is deleted: the row is still there, with an empty related language.
  const model::Translation& orphan = find(1, "message_ok");
  EXPECT_EQ(orphan.Data, "Gut");
  EXPECT_EQ(orphan.Language, model::Language{});
  EXPECT_EQ(orphan.Scope.Name, "Backend");
}

TEST_F(LangsRepoTest, DatabaseErrorsComeBackUnchanged) {
  langs::LangsRepo offline{db::Database()};
  auto absent = offline.GetDefault();
  ASSERT_FALSE(absent);
  EXPECT_TRUE(errors::Is(absent.error(), db::ErrNoDatabase));
  EXPECT_TRUE(errors::Is(offline.GetAllTranslations().error(), db::ErrNoDatabase));

  // MySQL reports a missing table as error 1146 with state 42S02. That text must reach the caller
  // and must not be mistaken for a missing record.
  db_.Exec("DROP TABLE norvo_translations; DROP TABLE norvo_language");
  for (const auto& err :
       {repo_.GetActive().error(), repo_.GetById(2).error(), repo_.GetAllTranslations().error()}) {
    EXPECT_TRUE(err.What().starts_with("Error 1146 (42S02): ")) << err.What();
    EXPECT_FALSE(errors::Is(err, sql::ErrRecordNotFound));
  }
}

}  // namespace
