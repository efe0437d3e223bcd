#include "app/upgrade/upgrade.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <future>
#include <string>
#include <thread>

#include "app/lease/lease.hpp"
#include "tests/app/lease/contender.hpp"
#include "tests/support/testdb/testdb.hpp"

namespace {

using namespace std::chrono_literals;

// The structure of every table of the database (columns and indexes) and the stored version.
std::string Snapshot(sql::Pool& db) {
  std::string out;
  // Filtering by DATABASE() without selecting the schema name lets two databases with different
  // names give equal snapshots. The fixed order is needed because the result is compared as text.
  // A NULL default shows as "-", which keeps it apart from an empty string.
  auto columns = db.Query(
      "SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COALESCE(COLUMN_DEFAULT, '-'), "
      "EXTRA FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
      "ORDER BY TABLE_NAME, ORDINAL_POSITION");
  // STATISTICS has one row for each column of an index, so the sequence number is needed to make
  // column order part of the snapshot.
  auto indexes = db.Query(
      "SELECT TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX, COLUMN_NAME, NON_UNIQUE FROM "
      "information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
      "ORDER BY TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX");
  EXPECT_TRUE(columns && indexes);
  for (const auto* rows : {&*columns, &*indexes}) {
    for (const sql::Row& row : *rows) {
      for (size_t i = 0; i < row.Size(); ++i) out += row[i].Text() + " ";
      out += "\n";
    }
  }
  auto version = upgrade::StoredVersion(db);
  return out + "version " + (version ? std::to_string(*version) : "?");
}

std::string ShopTable(sql::Pool& db) {
  // SHOW CREATE TABLE returns the table name first and the statement second, hence index 1.
  auto made = db.QueryRow("SHOW CREATE TABLE ps_product_lang");
  return made ? (*made)[1].Text() : "(none)";
}

upgrade::Options As(std::string holder) {
  upgrade::Options options;
  options.holder = std::move(holder);
  // A short poll lets a waiting instance notice a change within milliseconds, which keeps these
  // tests quick.
  options.poll = 10ms;
  return options;
}

// An unreadable version becomes -1, which no test expects, so the comparison fails instead of the
// access.
int64_t Version(sql::Pool& db) { return upgrade::StoredVersion(db).value_or(-1); }

int64_t Count(sql::Pool& db, const std::string& where) {
  auto row = db.QueryRow("SELECT COUNT(*) FROM " + where);
  return row ? (*row)[0].Int64() : -1;
}

// The stored version counts finished steps, so a fully upgraded database holds the number of
// steps.
const auto kTarget = static_cast<int64_t>(upgrade::Steps().size());

TEST(Upgrade, RunsTwiceToOneEndStateAndLeavesTheShopsTablesAlone) {
  testdb::TestDatabase db;
  const std::string shop = ShopTable(*db.Pool());
  auto first = upgrade::Run(*db.Pool());
  ASSERT_TRUE(first) << first.error().What();
  EXPECT_EQ(*first, upgrade::Outcome::kUpgraded);
  const std::string once = Snapshot(*db.Pool());
  EXPECT_EQ(Version(*db.Pool()), kTarget);

  auto second = upgrade::Run(*db.Pool());
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, upgrade::Outcome::kCurrent);
  EXPECT_EQ(Snapshot(*db.Pool()), once);
  EXPECT_EQ(ShopTable(*db.Pool()), shop);

  // Every step again from the start (a lost version row) changes nothing either.
  db.Exec("UPDATE norvo_schema_version SET version = 0");
  // Going back to version 0 makes every step run on tables that already exist, so steps have to
  // tolerate their own earlier result.
  ASSERT_TRUE(upgrade::Run(*db.Pool()));
  EXPECT_EQ(Snapshot(*db.Pool()), once);
}

TEST(Upgrade, TwoProcessesAtOnceEndAsOneWould) {
  testdb::TestDatabase alone, raced;
  ASSERT_TRUE(upgrade::Run(*alone.Pool()));
  const auto out =
      contender::Race({{"upgrade", raced.Name(), "p1"}, {"upgrade", raced.Name(), "p2"}});
  const auto upgraded = std::count_if(out.begin(), out.end(), [](const std::string& o) {
    return o.find("upgraded") != std::string::npos;
  });
  // Exactly one process may report the upgrade; if both did, the lease would not have kept them
  // apart.
  EXPECT_EQ(upgraded, 1) << out[0] << " / " << out[1];
  EXPECT_EQ(Snapshot(*raced.Pool()), Snapshot(*alone.Pool()));
}

// Leaves the database with the lease held by "first" for 60 seconds and no step done, so a second
// instance cannot get the lease until that holder finishes or the lease expires.
class UpgradeWaits : public testing::Test {
 protected:
  // The first instance is in the middle of its upgrade: it holds the lease, nothing ran yet.
  void SetUp() override {
    // The lease is taken here before any upgrade has run, so its table has to be created first.
    ASSERT_TRUE(lease::EnsureTable(*db_.Pool()));
    ASSERT_TRUE(first_.Acquire(*db_.Pool(), 60s).value_or(false));
    // The second instance gets a pool of its own on the same database, as a separate process
    // would.
    auto pool = sql::Pool::Open(db_.Options());
    ASSERT_TRUE(pool);
    second_pool_ = *pool;
  }

  testdb::TestDatabase db_;
  // The lease name has to be the one upgrade::Run uses, and the holder has to match As("first"),
  // or the first instance could not go on with its own lease.
  const lease::Lease first_{"table-upgrade", "first"};
  std::shared_ptr<sql::Pool> second_pool_;
};

TEST_F(UpgradeWaits, ASecondInstanceWaitsForTheFirstsUpgrade) {
  std::promise<void> waiting;
  upgrade::Options second = As("second");
  // set_value throws when called twice, so this relies on the callback running once per wait, not
  // once per poll.
  second.waiting = [&] { waiting.set_value(); };
  // The async policy is required: a deferred call would start only at get(), and the wait below
  // would never end.
  auto done = std::async(std::launch::async, [&] { return upgrade::Run(*second_pool_, second); });
  waiting.get_future().wait();
  EXPECT_EQ(Version(*db_.Pool()), 0);

  auto first = upgrade::Run(*db_.Pool(), As("first"));  // the first one goes on with its lease
  ASSERT_TRUE(first) << first.error().What();
  EXPECT_EQ(*first, upgrade::Outcome::kUpgraded);
  auto result = done.get();
  ASSERT_TRUE(result) << result.error().What();
  EXPECT_EQ(*result, upgrade::Outcome::kWaited);
  EXPECT_EQ(Version(*db_.Pool()), kTarget);
}

TEST_F(UpgradeWaits, GivesUpAfterItsLimit) {
  upgrade::Options second = As("second");
  // The limit is far below the 60 seconds of the lease, so the wait ends by timeout and not by
  // expiry.
  second.wait = 50ms;
  auto result = upgrade::Run(*second_pool_, second);
  ASSERT_FALSE(result);
  EXPECT_TRUE(errors::Is(result.error(), upgrade::ErrUpgradeTimeout)) << result.error().What();
  EXPECT_EQ(Version(*db_.Pool()), 0);
}

TEST_F(UpgradeWaits, TakesOverFromAnInstanceThatStoppedRenewing) {
  db_.Exec("UPDATE norvo_leases SET expires_at = NOW(6) + INTERVAL 1 SECOND");
  auto result = upgrade::Run(*second_pool_, As("second"));
  ASSERT_TRUE(result) << result.error().What();
  // The second instance runs the steps itself after the lease expires, so it reports kUpgraded and
  // not kWaited.
  EXPECT_EQ(*result, upgrade::Outcome::kUpgraded);
  EXPECT_EQ(Version(*db_.Pool()), kTarget);
}

// Steps of a build of the future, the second of which fails on its first run.
int flaky_runs = 0;
// IF NOT EXISTS lets this run as step 1, inside the flaky step and again as step 3.
errors::Status MakeA(sql::Querier& db) {
  auto made = db.Exec("CREATE TABLE IF NOT EXISTS norvo_a (id INT PRIMARY KEY)");
  if (!made) return errors::Fail(made.error());
  return {};
}
errors::Status Flaky(sql::Querier& db) {
  // The counter outlives a single upgrade run, so the first attempt fails here and the retry goes
  // through.
  if (flaky_runs++ == 0) return errors::Fail(errors::New("server went away"));
  return MakeA(db);
}
constexpr std::array<upgrade::Step, 3> kFuture = {{
    {"a", MakeA},
    {"flaky", Flaky},
    {"a again", MakeA},
}};

TEST(Upgrade, AFailedStepRunsAgainFromItsStartNextTime) {
  testdb::TestDatabase db;
  upgrade::Options options = As("me");
  options.steps = kFuture;
  auto failed = upgrade::Run(*db.Pool(), options);
  ASSERT_FALSE(failed);
  // The message counts steps from 1, so the entry at index 1 is step 2.
  EXPECT_NE(failed.error().What().find("step 2 (flaky)"), std::string::npos)
      << failed.error().What();
  // Step 1 was recorded before step 2 failed, so the retry starts at step 2 and ends at version 3.
  EXPECT_EQ(Version(*db.Pool()), 1);
  // The lease was given back: another instance need not wait for it to expire.
  EXPECT_TRUE(lease::Lease("table-upgrade", "other").Acquire(*db.Pool(), 1s).value_or(false));
  // Without this release the retry below would find the lease held by "other" and have to wait for
  // it.
  ASSERT_TRUE(lease::Lease("table-upgrade", "other").Release(*db.Pool()));

  auto retried = upgrade::Run(*db.Pool(), options);
  ASSERT_TRUE(retried) << retried.error().What();
  EXPECT_EQ(Version(*db.Pool()), 3);
}

// A step during which this instance's lease lapsed and another took it and ran the step: the
// version it would move has moved, and it stops.
errors::Status OvertakenStep(sql::Querier& db) {
  for (const char* statement :
       {"UPDATE norvo_leases SET holder = 'other', expires_at = NOW(6) + INTERVAL 60 SECOND",
        "UPDATE norvo_schema_version SET version = version + 1"}) {
    if (auto done = db.Exec(statement); !done) return errors::Fail(done.error());
  }
  return {};
}
constexpr std::array<upgrade::Step, 2> kOvertaken = {{{"overtaken", OvertakenStep}, {"a", MakeA}}};

TEST(Upgrade, AnInstanceOvertakenDuringAStepStops) {
  testdb::TestDatabase db;
  upgrade::Options options = As("me");
  options.steps = kOvertaken;
  auto result = upgrade::Run(*db.Pool(), options);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().What().find("version moved by someone else during step 1"),
            std::string::npos)
      << result.error().What();
  EXPECT_EQ(Version(*db.Pool()), 1);  // the other instance's step, counted once
  EXPECT_EQ(Count(*db.Pool(), "norvo_leases WHERE holder = 'other'"), 1);
}

// The second of two racing instances read an old version, then took the lease once the first
// had finished (here the taking itself moves the version, as the first's last step would): it
// reports that another did the upgrade and runs nothing.
TEST(Upgrade, TheSecondOfTwoRacingInstancesFindsItDone) {
  testdb::TestDatabase db;
  upgrade::Options options = As("second");
  options.steps = kFuture;
  ASSERT_TRUE(lease::EnsureTable(*db.Pool()));
  db.Exec(
      "CREATE TRIGGER first_finished AFTER UPDATE ON norvo_leases FOR EACH ROW "
      "UPDATE norvo_schema_version SET version = IF(NEW.holder = 'second', 3, version)");
  auto result = upgrade::Run(*db.Pool(), options);
  ASSERT_TRUE(result) << result.error().What();
  EXPECT_EQ(*result, upgrade::Outcome::kCurrent);
  EXPECT_EQ(Count(*db.Pool(),
                  "information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                  "TABLE_NAME = 'norvo_a'"),
            0);
}

TEST(Upgrade, ANewerDatabaseIsLeftAsItIs) {
  testdb::TestDatabase db;
  ASSERT_TRUE(upgrade::Run(*db.Pool()));
  db.Exec("UPDATE norvo_schema_version SET version = version + 5");
  auto result = upgrade::Run(*db.Pool());
  ASSERT_TRUE(result);
  // A version above the number of known steps counts as current and is not lowered to kTarget.
  EXPECT_EQ(*result, upgrade::Outcome::kCurrent);
  EXPECT_EQ(Version(*db.Pool()), kTarget + 5);
}

}  // namespace
