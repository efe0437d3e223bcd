// The shared character budgets: two services on one database reserve from one row, only
// Enforce is ever refused, and each refusal is counted by budget.

#include "app/service/translationService/budget.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/upgrade/upgrade.hpp"
#include "lib/metrics/metrics.hpp"
#include "tests/support/metrics/sample.hpp"
#include "tests/support/testdb/testdb.hpp"

namespace {

using translationService::Budget;
using translationService::BudgetMode;

class BudgetTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(upgrade::Run(*db_.Pool()));
    metrics::Enable();
  }
  void TearDown() override { metrics::Enable(false); }
  static double Refusals(const char* budget) {
    return metricstest::Value(
        metrics::Scrape(),
        std::string("translation_budget_refusals_total{budget=\"") + budget + "\"}");
  }
  db::Database Db() { return db::Database(db_.Pool()); }
  int64_t Column(const char* column) {
    return (*db_.Pool()->QueryRow(std::string("SELECT ") + column +
                                  " FROM norvo_translation_budget WHERE id = 1"))[0]
        .Int64();
  }

  testdb::TestDatabase db_;
};

TEST_F(BudgetTest, InstancesShareTheDayAndTheCapRefusesOnlyEnforce) {
  const double refused_before = Refusals("daily_cap");
  const Budget a(Db(), 0, 100);
  const Budget b(Db(), 0, 100);
  ASSERT_TRUE(a.Reserve(60, BudgetMode::Enforce));
  ASSERT_TRUE(b.Reserve(30, BudgetMode::Enforce));
  EXPECT_EQ(Column("day_chars"), 90);

  auto over = b.Reserve(20, BudgetMode::Enforce);
  ASSERT_FALSE(over);
  EXPECT_TRUE(errors::Is(over.error(), translationService::ErrDailyCap)) << over.error().What();
  EXPECT_EQ(Column("day_chars"), 90);
  EXPECT_EQ(Refusals("daily_cap"), refused_before + 1);

  ASSERT_TRUE(a.Reserve(20, BudgetMode::Count));  // the single translation is never refused
  EXPECT_EQ(Column("day_chars"), 110);
  EXPECT_FALSE(a.Reserve(1, BudgetMode::Enforce));
  ASSERT_TRUE(a.Release(20));
  EXPECT_EQ(Column("day_chars"), 90);
  EXPECT_TRUE(a.Reserve(10, BudgetMode::Enforce));  // exactly up to the cap
  EXPECT_EQ(Refusals("daily_cap"), refused_before + 2);
  EXPECT_EQ(*a.Today(), 100u);

  // Yesterday's count does not hold today back.
  db_.Exec("UPDATE norvo_translation_budget SET day = CURDATE() - INTERVAL 1 DAY");
  EXPECT_EQ(*a.Today(), 0u);
  ASSERT_TRUE(a.Reserve(100, BudgetMode::Enforce));
  EXPECT_EQ(Column("day_chars"), 100);
}

// Many reservations at once: the guarded UPDATE lets exactly as many through as fit.
TEST_F(BudgetTest, ConcurrentReservationsNeverPassTheCap) {
  std::atomic<int> granted{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 20; ++i) {
    threads.emplace_back([&] {
      const Budget mine(Db(), 0, 100);
      if (mine.Reserve(10, BudgetMode::Enforce)) ++granted;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(granted.load(), 10);
  EXPECT_EQ(Column("day_chars"), 100);
}

TEST_F(BudgetTest, TheMinuteRefusesWithAWaitAndAdmitsOneLargeSendAlone) {
  const Budget m(Db(), 50, 0);
  // Both reservations must fall into one minute; a minute that turned between them is tried
  // again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    db_.Exec("UPDATE norvo_translation_budget SET minute = 0, minute_chars = 0");
    const int64_t minute = (*db_.Pool()->QueryRow("SELECT UNIX_TIMESTAMP() DIV 60"))[0].Int64();
    const double refused_before = Refusals("minute");
    ASSERT_TRUE(m.Reserve(80, BudgetMode::Enforce));  // larger than the minute, but alone
    auto wait = m.Reserve(1, BudgetMode::Enforce);
    if (Column("minute") != minute) continue;
    ASSERT_FALSE(wait);
    EXPECT_TRUE(errors::Is(wait.error(), translationService::ErrMinuteBudget));
    EXPECT_GE(translationService::MinuteWait(wait.error()), 1);
    EXPECT_LE(translationService::MinuteWait(wait.error()), 60);
    EXPECT_EQ(Refusals("minute"), refused_before + 1);
    EXPECT_EQ(Column("minute_chars"), 80);
    EXPECT_TRUE(m.Reserve(5, BudgetMode::Count));
    EXPECT_EQ(Column("minute_chars"), 85);
    return;
  }
  FAIL() << "the minute turned at every attempt";
}

}  // namespace
