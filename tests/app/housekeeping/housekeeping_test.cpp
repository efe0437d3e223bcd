#include "app/housekeeping/housekeeping.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "app/service/authService/sweeps.hpp"
#include "app/upgrade/upgrade.hpp"
#include "tests/support/testdb/testdb.hpp"

namespace {

using namespace std::chrono_literals;

class HousekeepingTest : public testing::Test {
 protected:
  void SetUp() override {
    auto done = upgrade::Run(*db_.Pool());
    ASSERT_TRUE(done) << done.error().What();
  }

  sql::Pool& Pool() { return *db_.Pool(); }

  // `n` refresh tokens of the account, each expiring `from_now` (negative: expired).
  void Tokens(uint64_t account, int n, std::chrono::seconds from_now) {
    for (int i = 0; i < n; ++i) {
      auto done = Pool().Exec(
          "INSERT INTO norvo_refresh_tokens (customer_id, token_hash, expires_at, created_at) "
          "VALUES (?, ?, ?, ?)",
          {account, std::to_string(account) + "-" + std::to_string(next_++), sql::Now() + from_now,
           sql::Now()});
      ASSERT_TRUE(done) << done.error().What();
    }
  }
  int64_t Count(const std::string& where) {
    auto row = Pool().QueryRow("SELECT COUNT(*) FROM " + where);
    EXPECT_TRUE(row) << row.error().What();
    return row ? (*row)[0].Int64() : -1;
  }
  housekeeping::Report Run(const std::string& holder, int64_t batch = 1000, int64_t chunk = 100) {
    auto report =
        housekeeping::RunOnce(Pool(), sweeps_, {.batch = batch, .chunk = chunk, .holder = holder});
    EXPECT_TRUE(report) << report.error().What();
    return report.value_or(housekeeping::Report{});
  }

  testdb::TestDatabase db_;
  static config::AuthConfig Retention(std::chrono::hours keep) {
    config::AuthConfig auth;
    auth.SessionRetention = keep;
    return auth;
  }

  std::vector<housekeeping::Sweep> sweeps_ = authService::Sweeps(Retention(1h));
  int next_ = 0;
};

TEST_F(HousekeepingTest, RemovesExpiredRowsAndLeavesLiveOnes) {
  Tokens(1, 3, -1s);
  Tokens(1, 2, 3600s);
  Tokens(2, 1, -86400s);
  // Throttling counters: window over, window running, window over but still blocked, window
  // over and block served.
  db_.Exec(
      "INSERT INTO norvo_auth_throttle (counter, hits, window_ends, blocked_until) VALUES "
      "('over', 2, NOW(6) - INTERVAL 1 SECOND, NULL), "
      "('running', 2, NOW(6) + INTERVAL 1 HOUR, NULL), "
      "('blocked', 5, NOW(6) - INTERVAL 1 SECOND, NOW(6) + INTERVAL 1 HOUR), "
      "('served', 5, NOW(6) - INTERVAL 1 HOUR, NOW(6) - INTERVAL 1 SECOND)");
  // Sessions, kept an hour after they ended or expired: live, ended a minute and two hours ago,
  // expired a minute and two hours ago.
  db_.Exec(
      "INSERT INTO norvo_sessions (id, customer_id, created_at, last_refreshed_at, expires_at, "
      "ended_at) VALUES "
      "(1, 1, NOW(6), NOW(6), NOW(6) + INTERVAL 1 HOUR, NULL), "
      "(2, 1, NOW(6), NOW(6), NOW(6) + INTERVAL 1 HOUR, NOW(6) - INTERVAL 1 MINUTE), "
      "(3, 1, NOW(6), NOW(6), NOW(6) + INTERVAL 1 HOUR, NOW(6) - INTERVAL 2 HOUR), "
      "(4, 1, NOW(6), NOW(6), NOW(6) - INTERVAL 1 MINUTE, NULL), "
      "(5, 1, NOW(6), NOW(6), NOW(6) - INTERVAL 2 HOUR, NULL)");

  const housekeeping::Report report = Run("a");
  EXPECT_TRUE(report.held);
  EXPECT_EQ(report.deleted, (std::vector<uint64_t>{4, 2, 1, 1}));
  EXPECT_EQ(Count("norvo_sessions WHERE id IN (1, 2, 4)"), 3);
  EXPECT_EQ(Count("norvo_sessions"), 3);
  EXPECT_EQ(Count("norvo_refresh_tokens WHERE expires_at < NOW(6)"), 0);
  EXPECT_EQ(Count("norvo_refresh_tokens"), 2);
  auto left = Pool().Query("SELECT counter FROM norvo_auth_throttle ORDER BY counter");
  ASSERT_TRUE(left);
  ASSERT_EQ(left->size(), 2u);
  EXPECT_EQ((*left)[0][0].Text(), "blocked");
  EXPECT_EQ((*left)[1][0].Text(), "running");
}

// Each sweep removes at most a batch per run, in chunks, so a large backlog goes over several
// minutes instead of in one long statement.
TEST_F(HousekeepingTest, DeletesAtMostABatchPerRun) {
  Tokens(1, 25, -1s);
  EXPECT_EQ(Run("a", 10, 3).deleted.front(), 10u);
  EXPECT_EQ(Count("norvo_refresh_tokens"), 15);
  EXPECT_EQ(Run("a", 10, 3).deleted.front(), 10u);
  EXPECT_EQ(Run("a", 10, 3).deleted.front(), 5u);
  EXPECT_EQ(Count("norvo_refresh_tokens"), 0);
}

// The first instance keeps the lease between its runs; another sweeps only once it is free
// (released at shutdown, or expired after its holder died).
TEST_F(HousekeepingTest, OneInstanceSweepsAtATime) {
  Tokens(1, 2, -1s);
  EXPECT_TRUE(Run("a").held);
  Tokens(1, 2, -1s);
  const housekeeping::Report other = Run("b");
  EXPECT_FALSE(other.held);
  EXPECT_TRUE(other.deleted.empty());
  EXPECT_EQ(Count("norvo_refresh_tokens"), 2);

  ASSERT_TRUE(housekeeping::Release(Pool(), {.holder = "a"}));
  EXPECT_TRUE(Run("b").held);
  EXPECT_EQ(Count("norvo_refresh_tokens"), 0);
  EXPECT_FALSE(Run("a").held);
}

// An instance whose lease another took over between two chunks stops there and says so.
TEST_F(HousekeepingTest, ARunOvertakenBetweenChunksStops) {
  Tokens(1, 25, -1s);
  housekeeping::Sweep overtaken = sweeps_.front();
  ASSERT_EQ(overtaken.table, "norvo_refresh_tokens");
  // The first chunk's read is where the other instance takes the lease.
  overtaken.args = [&, inner = overtaken.args](sql::Time now) {
    db_.Exec("UPDATE norvo_leases SET holder = 'b', expires_at = NOW(6) + INTERVAL 1 MINUTE");
    return inner ? inner(now) : std::vector<sql::Value>{};
  };
  auto report = housekeeping::RunOnce(Pool(), std::span(&overtaken, 1),
                                      {.batch = 20, .chunk = 5, .holder = "a"});
  ASSERT_TRUE(report) << report.error().What();
  EXPECT_FALSE(report->held);
  EXPECT_EQ(report->deleted, std::vector<uint64_t>{5});
  EXPECT_EQ(Count("norvo_refresh_tokens"), 20);
}

// Instances racing from the first run on: only one ever sweeps, and the expired rows all go.
TEST_F(HousekeepingTest, RacingInstancesNeverBothSweep) {
  Tokens(1, 200, -1s);
  std::mutex mu;
  std::set<std::string> sweepers;
  std::vector<std::thread> threads;
  for (const std::string holder : {"a", "b", "c"}) {
    threads.emplace_back([&, holder] {
      for (int i = 0; i < 10; ++i) {
        auto report =
            housekeeping::RunOnce(Pool(), sweeps_, {.batch = 20, .chunk = 5, .holder = holder});
        ASSERT_TRUE(report) << report.error().What();
        if (report->held) {
          std::lock_guard lock(mu);
          sweepers.insert(holder);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(sweepers.size(), 1u);
  EXPECT_EQ(Count("norvo_refresh_tokens"), 0);
}

}  // namespace
