#include "app/catalogue/sync.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/upgrade/upgrade.hpp"
#include "lib/crypto/crypto.hpp"
#include "tests/support/testdb/testdb.hpp"

namespace {

using catalogue::Text;

// 1 en, 2 pl, 3 de (not in the files below), 4 pl (deleted).
constexpr std::string_view kLanguages = R"sql(
INSERT INTO norvo_language (id, created_at, deleted_at, name, iso_code, lang_code, date_format,
  date_format_short, is_default, active, flag) VALUES
  (1, NOW(6), NULL, 'English', 'en', 'en-us', 'm/d/Y', 'm/d', 1, 1, 'gb'),
  (2, NOW(6), NULL, 'Polski', 'pl', 'pl-pl', 'd.m.Y', 'd.m', 0, 1, 'pl'),
  (3, NOW(6), NULL, 'Deutsch', 'de', 'de-de', 'd.m.Y', 'd.m', 0, 1, 'de'),
  (4, NOW(6), NOW(6), 'Polski (old)', 'pl', 'pl-pl', 'd.m.Y', 'd.m', 0, 1, 'pl');
)sql";

// Builds a text at the place that Now() reads, language "en", scope "Backend" and component "be",
// so a test needs to name just key and text.
Text En(std::string key, std::string text) {
  return {"en", "Backend", "be", std::move(key), std::move(text)};
}

class CatalogueSync : public testing::Test {
 protected:
  // The upgrade comes first because it creates the tables that the language rows go into. The
  // languages get fixed ids, which Stored, Now and Edit rely on.
  void SetUp() override {
    ASSERT_TRUE(upgrade::Run(*db_.Pool()));
    db_.Exec(kLanguages);
  }

  // A failed sync is recorded as a test failure and gives an empty report, so the test goes on to
  // its other checks instead of reading a missing value.
  catalogue::SyncReport Sync(const std::vector<Text>& texts, const std::vector<Text>& seed = {}) {
    auto report = catalogue::Sync(*db_.Pool(), texts, seed);
    EXPECT_TRUE(report) << report.error().What();
    return report.value_or(catalogue::SyncReport{});
  }

  // The stored text; "(none)" when there is no row, "(null)" for a null one.
  std::string Stored(uint64_t lang, std::string_view scope, std::string_view component,
                     std::string_view key) {
    // Looks the row up by scope and component name, as their ids are given out during the sync.
    // The backticks are needed because KEY is a reserved word in MySQL.
    auto rows = db_.Pool()->Query(
        "SELECT t.data FROM norvo_translations t JOIN norvo_scopes s ON s.id = t.scope_id "
        "JOIN norvo_components c ON c.id = t.component_id "
        "WHERE t.lang_id = ? AND s.name = ? AND c.name = ? AND t.`key` = ?",
        {lang, scope, component, key});
    if (!rows || rows->empty()) return "(none)";
    return (*rows)[0][0].OptText().value_or("(null)");
  }
  std::string Now(std::string_view key) { return Stored(1, "Backend", "be", key); }
  void Edit(std::string_view key, const std::string& data) {
    // Changes the row behind the service's back, as an operator would. The text "(null)" is turned
    // into a null value, the counterpart of what Stored returns for one.
    db_.Pool()->Exec("UPDATE norvo_translations SET data = ? WHERE lang_id = 1 AND `key` = ?",
                     {data == "(null)" ? sql::Value() : sql::Value(data), key});
  }
  int64_t Count(std::string_view table) {
    auto row = db_.Pool()->QueryRow("SELECT COUNT(*) FROM " + std::string(table));
    // A failed query gives -1, which no expected count can match.
    return row ? (*row)[0].Int64() : -1;
  }

  testdb::TestDatabase db_;
};

TEST_F(CatalogueSync, InsertsMissingTextsWithTheirScopesAndComponentsOnce) {
  const std::vector<Text> file = {
      En("message_ok", "OK"),
      {"en", "Frontend", "menu", "home", "Home"},
      {"pl", "Backend", "be", "message_ok", "Dobrze"},
      {"fr", "Backend", "be", "message_ok", "Bien"},  // no such language: skipped
  };
  catalogue::SyncReport first = Sync(file);
  EXPECT_EQ(first.inserted, 3u);
  EXPECT_EQ(Now("message_ok"), "OK");
  EXPECT_EQ(Stored(1, "Frontend", "menu", "home"), "Home");
  EXPECT_EQ(Stored(2, "Backend", "be", "message_ok"), "Dobrze");
  // Languages 2 and 4 share the code "pl", so this shows that the deleted one is left out.
  EXPECT_EQ(Stored(4, "Backend", "be", "message_ok"), "(none)");  // deleted language
  EXPECT_EQ(Count("norvo_translations"), 3);
  EXPECT_EQ(Count("norvo_scopes"), 2);

  catalogue::SyncReport second = Sync(file);
  // A text already equal to the file counts as nothing, not even as kept.
  EXPECT_EQ(second.inserted + second.updated + second.kept, 0u);
  EXPECT_EQ(Count("norvo_translations"), 3);
  EXPECT_EQ(Count("norvo_scopes"), 2);
  EXPECT_EQ(Count("norvo_components"), 2);
}

TEST_F(CatalogueSync, CorrectsShippedTextsAndKeepsEditedOnes) {
  Sync({En("a", "one"), En("b", "two"), En("c", "three"), En("d", "four")});
  Edit("a", "mine");
  Edit("c", "(null)");
  Edit("d", "FOUR");  // differs only in case: still an edit

  catalogue::SyncReport v2 =
      Sync({En("a", "one!"), En("b", "two!"), En("c", "three!"), En("d", "four!")});
  // Just b still holds what the first sync wrote. The edited a, the nulled c and the recased d
  // make up the three kept.
  EXPECT_EQ(v2.updated, 1u);
  EXPECT_EQ(v2.kept, 3u);
  EXPECT_EQ(Now("a"), "mine");
  EXPECT_EQ(Now("b"), "two!");
  EXPECT_EQ(Now("c"), "(null)");
  EXPECT_EQ(Now("d"), "FOUR");

  // A later correction reaches the text the service wrote last time; an operator who sets a
  // text to the file's own is back on the shipped road.
  Edit("a", "one!!");
  // Here a already equals the file, so the one update is b, from "two!" to "two!!". That match
  // also puts a back under the service's care, which the next sync proves.
  catalogue::SyncReport v3 = Sync({En("a", "one!!"), En("b", "two!!")});
  EXPECT_EQ(v3.updated, 1u);
  EXPECT_EQ(Now("b"), "two!!");
  Sync({En("a", "one!!!")});
  EXPECT_EQ(Now("a"), "one!!!");
}

// Texts written by the old seed file carry no record of the service's: the seed's hashes tell a
// text it shipped from an operator's.
TEST_F(CatalogueSync, DatabasesSeededEarlierGetCorrectionsToUneditedTexts) {
  db_.Exec(
      "INSERT INTO norvo_scopes (id, name) VALUES (1, 'Backend');"
      "INSERT INTO norvo_components (id, name) VALUES (1, 'be');"
      "INSERT INTO norvo_translations (lang_id, scope_id, component_id, `key`, data) VALUES "
      "(1, 1, 1, 'a', 'seeded a'), (1, 1, 1, 'b', 'operator b'), (1, 1, 1, 'c', 'seeded c'), "
      "(1, 1, 1, 'd', 'operator d');");
  const std::vector<Text> seed = {En("a", crypto::Sha256Hex("seeded a")),
                                  En("b", crypto::Sha256Hex("seeded b")),
                                  En("c", crypto::Sha256Hex("seeded c"))};
  // d: written by an operator where the service shipped nothing, with no record nor seed hash.
  catalogue::SyncReport report = Sync(
      {En("a", "corrected a"), En("b", "corrected b"), En("c", "seeded c"), En("d", "shipped d")},
      seed);
  EXPECT_EQ(report.updated, 1u);
  EXPECT_EQ(report.kept, 2u);
  EXPECT_EQ(Now("a"), "corrected a");
  EXPECT_EQ(Now("b"), "operator b");
  EXPECT_EQ(Now("d"), "operator d");
  // c equalled the file and is now recorded as the service's: its next correction applies.
  Sync({En("c", "corrected c")});
  EXPECT_EQ(Now("c"), "corrected c");
}

// Two instances syncing at once end where one would, with each text inserted once.
TEST_F(CatalogueSync, ConcurrentSyncsAgree) {
  std::vector<Text> file;
  for (int i = 0; i < 40; ++i) {
    file.push_back(En("k" + std::to_string(i), "text " + std::to_string(i)));
    file.push_back({"pl", "Frontend", "c" + std::to_string(i % 3), "k" + std::to_string(i), "t"});
  }
  // A second pool on the same database gives the other sync connections of its own.
  auto other = sql::Pool::Open(db_.Options());
  ASSERT_TRUE(other);
  std::optional<errors::Result<catalogue::SyncReport>> mine, theirs;
  std::thread t([&] { theirs = catalogue::Sync(**other, file, {}); });
  mine = catalogue::Sync(*db_.Pool(), file, {});
  // The join must come before theirs is read, as the thread writes it.
  t.join();
  ASSERT_TRUE(*mine) << (*mine).error().What();
  ASSERT_TRUE(*theirs) << (*theirs).error().What();
  // How the 80 texts are shared out depends on timing, so just the sum is fixed.
  EXPECT_EQ((*mine)->inserted + (*theirs)->inserted, file.size());
  EXPECT_EQ((*mine)->updated + (*theirs)->updated, 0u);
  EXPECT_EQ(Count("norvo_translations"), static_cast<int64_t>(file.size()));
  // These are "be" and "c0" to "c2", the latter from i % 3.
  EXPECT_EQ(Count("norvo_components"), 4);
  EXPECT_EQ(Count("norvo_shipped_texts"), static_cast<int64_t>(file.size()));
}

}  // namespace
