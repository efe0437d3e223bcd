// The character budgets: two services on one database reserve from one row, the day refuses
// every caller, the minute only jobs and an account's hour only its single translations; a
// refusal reserves nothing, and each is counted by budget.

#include "app/service/translationService/budget.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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

  // How many of 20 reservations made at once, each by a service of its own, went through.
  static int Granted(const std::function<errors::Status()>& reserve) {
    std::atomic<int> granted{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 20; ++i) {
      threads.emplace_back([&] {
        if (reserve()) ++granted;
      });
    }
    for (std::thread& t : threads) t.join();
    return granted.load();
  }
  // The characters the account's current hour holds (0 without a row).
  int64_t Hour(uint64_t account) {
    auto rows = db_.Pool()->Query(
        "SELECT IF(hour = UNIX_TIMESTAMP() DIV 3600, hour_chars, 0) FROM "
        "norvo_translation_account_budget WHERE account_id = ?",
        {account});
    return rows->empty() ? 0 : rows->front()[0].Int64();
  }

  testdb::TestDatabase db_;
};

TEST_F(BudgetTest, InstancesShareTheDayAndTheCapRefusesJobsAndSingleTranslations) {
  const double refused_before = Refusals("daily_cap");
  const Budget a(Db(), 0, 100);
  const Budget b(Db(), 0, 100);
  ASSERT_TRUE(a.Reserve(60, BudgetMode::Job));
  ASSERT_TRUE(b.Reserve(30, BudgetMode::Job));
  EXPECT_EQ(Column("day_chars"), 90);

  auto over = b.Reserve(20, BudgetMode::Job);
  ASSERT_FALSE(over);
  EXPECT_TRUE(errors::Is(over.error(), translationService::ErrDailyCap)) << over.error().What();
  EXPECT_EQ(Column("day_chars"), 90);
  EXPECT_EQ(Refusals("daily_cap"), refused_before + 1);

  // The single translation too, until the next day.
  auto single = a.Reserve(20, BudgetMode::Single);
  ASSERT_FALSE(single);
  EXPECT_TRUE(errors::Is(single.error(), translationService::ErrDailyCap));
  EXPECT_GE(translationService::BudgetWait(single.error()), 1);
  EXPECT_LE(translationService::BudgetWait(single.error()), 86400);
  EXPECT_EQ(Column("day_chars"), 90);
  ASSERT_TRUE(a.Reserve(10, BudgetMode::Single));
  ASSERT_TRUE(a.Release(10));
  EXPECT_EQ(Column("day_chars"), 90);
  EXPECT_TRUE(a.Reserve(10, BudgetMode::Job));  // exactly up to the cap
  EXPECT_EQ(Refusals("daily_cap"), refused_before + 2);
  EXPECT_EQ(*a.Today(), 100u);

  // Yesterday's count does not hold today back.
  db_.Exec("UPDATE norvo_translation_budget SET day = CURDATE() - INTERVAL 1 DAY");
  EXPECT_EQ(*a.Today(), 0u);
  ASSERT_TRUE(a.Reserve(100, BudgetMode::Job));
  EXPECT_EQ(Column("day_chars"), 100);
}

TEST_F(BudgetTest, AnAccountsHourHoldsItsSingleTranslationsAndARefusalReservesNothing) {
  const double refused_before = Refusals("account_hour");
  const Budget b(Db(), 0, 1000, 100);
  ASSERT_TRUE(b.Reserve(60, BudgetMode::Single, 5));
  auto over = b.Reserve(50, BudgetMode::Single, 5);
  ASSERT_FALSE(over);
  EXPECT_TRUE(errors::Is(over.error(), translationService::ErrAccountBudget))
      << over.error().What();
  EXPECT_GE(translationService::BudgetWait(over.error()), 1);
  EXPECT_LE(translationService::BudgetWait(over.error()), 3600);
  EXPECT_EQ(Refusals("account_hour"), refused_before + 1);
  EXPECT_EQ(Column("day_chars"), 60);
  EXPECT_EQ(Hour(5), 60);

  // Another account has its own hour; a job and a call without an account draw on none.
  ASSERT_TRUE(b.Reserve(50, BudgetMode::Single, 6));
  ASSERT_TRUE(b.Reserve(500, BudgetMode::Job, 5));
  ASSERT_TRUE(b.Reserve(200, BudgetMode::Single));
  EXPECT_EQ(Hour(5), 60);
  EXPECT_EQ(Hour(6), 50);
  EXPECT_EQ(Column("day_chars"), 810);

  // The day refuses after the account's hour was counted: the transaction keeps neither.
  auto day = b.Reserve(200, BudgetMode::Single, 7);
  ASSERT_FALSE(day);
  EXPECT_TRUE(errors::Is(day.error(), translationService::ErrDailyCap)) << day.error().What();
  EXPECT_EQ(Hour(7), 0);
  EXPECT_EQ(Column("day_chars"), 810);

  ASSERT_TRUE(b.Release(60, 5));  // a failed call gives the account's characters back too
  EXPECT_EQ(Hour(5), 0);
  EXPECT_EQ(Column("day_chars"), 750);
}

// Many reservations of one account at once: exactly as many through as its hour holds, and the
// day counts only those.
TEST_F(BudgetTest, ConcurrentReservationsNeverPassAnAccountsHour) {
  EXPECT_EQ(Granted([&] { return Budget(Db(), 0, 0, 100).Reserve(10, BudgetMode::Single, 9); }),
            10);
  EXPECT_EQ(Hour(9), 100);
  EXPECT_EQ(Column("day_chars"), 100);
}

// Many reservations at once: the guarded UPDATE lets exactly as many through as fit.
TEST_F(BudgetTest, ConcurrentReservationsNeverPassTheCap) {
  EXPECT_EQ(Granted([&] { return Budget(Db(), 0, 100).Reserve(10, BudgetMode::Job); }), 10);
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
    ASSERT_TRUE(m.Reserve(80, BudgetMode::Job));  // larger than the minute, but alone
    auto wait = m.Reserve(1, BudgetMode::Job);
    if (Column("minute") != minute) continue;
    ASSERT_FALSE(wait);
    EXPECT_TRUE(errors::Is(wait.error(), translationService::ErrMinuteBudget));
    EXPECT_GE(translationService::BudgetWait(wait.error()), 1);
    EXPECT_LE(translationService::BudgetWait(wait.error()), 60);
    EXPECT_EQ(Refusals("minute"), refused_before + 1);
    EXPECT_EQ(Column("minute_chars"), 80);
    EXPECT_TRUE(m.Reserve(5, BudgetMode::Single));
    EXPECT_EQ(Column("minute_chars"), 85);
    return;
  }
  FAIL() << "the minute turned at every attempt";
}

}  // namespace
