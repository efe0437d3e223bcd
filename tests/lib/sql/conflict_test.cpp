// Conflicts the server really refuses: a deadlock made with two connections, whose victim the
// pool runs again, and a lock wait that times out.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "lib/async/async.hpp"
#include "lib/sql/sql.hpp"
#include "tests/support/testdb/testdb.hpp"

namespace {

using namespace std::chrono_literals;

class ConflictTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.Exec(
        "CREATE TABLE c (id INT PRIMARY KEY, v INT NOT NULL);"
        "INSERT INTO c VALUES (1, 0), (2, 0);"
        "CREATE TABLE heavy (id INT PRIMARY KEY, v INT NOT NULL DEFAULT 0);"
        "INSERT INTO heavy (id) WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s "
        "WHERE n < 200) SELECT n FROM s;");
  }

  std::shared_ptr<sql::Pool> Open(int retries) {
    sql::Options options = db_.Options();
    options.log_errors = false;
    options.conflict_retries = retries;
    auto pool = sql::Pool::Open(options);
    if (!pool) throw std::runtime_error(pool.error().What());
    return *pool;
  }

  // Waits until some statement waits for a row lock. The server refreshes this table's contents
  // at most every 100 ms, so each look comes later than that after the one before.
  void AwaitLockWait() {
    for (;;) {
      std::this_thread::sleep_for(150ms);
      auto row = db_.Pool()->QueryRow(
          "SELECT COUNT(*) FROM information_schema.innodb_trx WHERE trx_state = 'LOCK WAIT'");
      ASSERT_TRUE(row) << row.error().What();
      if ((*row)[0].Int64() > 0) return;
    }
  }

  // Runs `victim` on a thread while a heavier transaction makes it the loser of a deadlock:
  // the heavy one holds row 2, the victim takes row 1 and waits for row 2, then the heavy one
  // asks for row 1. The heavy one sets row 1 to 20 and row 2 to 10 and commits.
  void Deadlock(const std::function<void()>& victim) {
    auto other = Open(0);
    auto tx = other->Begin();
    ASSERT_TRUE(tx) << tx.error().What();
    ASSERT_TRUE(tx->Exec("UPDATE heavy SET v = v + 1"));
    ASSERT_TRUE(tx->Exec("UPDATE c SET v = 10 WHERE id = 2"));
    std::thread t(victim);
    AwaitLockWait();
    auto won = tx->Exec("UPDATE c SET v = 20 WHERE id = 1");
    EXPECT_TRUE(won) << won.error().What();
    EXPECT_TRUE(tx->Commit());
    t.join();
  }

  std::pair<int64_t, int64_t> Values() {
    auto rows = db_.Pool()->Query("SELECT v FROM c ORDER BY id");
    EXPECT_TRUE(rows && rows->size() == 2);
    return {(*rows)[0][0].Int64(), (*rows)[1][0].Int64()};
  }

  testdb::TestDatabase db_;
};

TEST_F(ConflictTest, ADeadlockVictimStatementRunsAgainWithinTheBound) {
  struct Case {
    int retries;
    bool ok;
    std::pair<int64_t, int64_t> values;
  };
  for (const Case& c : {Case{5, true, {21, 11}}, Case{0, false, {20, 10}}}) {
    SCOPED_TRACE(c.retries);
    ASSERT_TRUE(db_.Pool()->Exec("UPDATE c SET v = 0"));
    auto pool = Open(c.retries);
    errors::Result<sql::ExecResult> done = sql::ExecResult{};
    Deadlock([&] { done = pool->Exec("UPDATE c SET v = v + 1 WHERE id IN (1, 2)"); });
    EXPECT_EQ(done.has_value(), c.ok);
    if (done) {
      EXPECT_EQ(done->rows_affected, 2u);
    }
    if (!done) {
      EXPECT_TRUE(errors::Is(done.error(), sql::ErrTxConflict)) << done.error().What();
    }
    EXPECT_EQ(pool->Stats().reruns, c.ok ? 1 : 0);
    EXPECT_EQ(Values(), c.values);
  }
}

TEST_F(ConflictTest, ATransactionRunsAgainFromItsStartAndNeverCommitsHalf) {
  struct Case {
    int retries;
    bool ignores_errors;  // a body that goes on after a failed statement and reports success
    bool ok;
    int runs;
    std::pair<int64_t, int64_t> values;
  };
  for (const Case& c : {Case{5, false, true, 2, {21, 11}}, Case{5, true, true, 2, {21, 11}},
                        Case{0, true, false, 1, {20, 10}}, Case{0, false, false, 1, {20, 10}}}) {
    SCOPED_TRACE(testing::Message() << c.retries << " " << c.ignores_errors);
    ASSERT_TRUE(db_.Pool()->Exec("UPDATE c SET v = 0"));
    auto pool = Open(c.retries);
    int runs = 0;
    errors::Status done;
    Deadlock([&] {
      done = pool->Transact([&](sql::Tx& tx) -> errors::Status {
        ++runs;
        auto one = tx.Exec("UPDATE c SET v = v + 1 WHERE id = 1");
        if (!one) return errors::Fail(one.error());
        auto two = tx.Exec("UPDATE c SET v = v + 1 WHERE id = 2");
        if (!two && !c.ignores_errors) return errors::Fail(two.error());
        // A statement after the conflict must not run outside the rolled-back transaction.
        auto three = tx.Exec("UPDATE heavy SET v = v + 100 WHERE id = 1");
        if (!three && !c.ignores_errors) return errors::Fail(three.error());
        return {};
      });
    });
    EXPECT_EQ(done.has_value(), c.ok);
    if (!done) {
      EXPECT_TRUE(errors::Is(done.error(), sql::ErrTxConflict)) << done.error().What();
    }
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(Values(), c.values);
    auto heavy = db_.Pool()->QueryRow("SELECT v FROM heavy WHERE id = 1");
    ASSERT_TRUE(heavy);
    EXPECT_EQ((*heavy)[0].Int64() >= 100, c.ok);
    ASSERT_TRUE(db_.Pool()->Exec("UPDATE heavy SET v = 0"));
  }
}

TEST_F(ConflictTest, ALockWaitTimeOutRunsAgainOnlyWhereMarkedIdempotent) {
  for (sql::Rerun rerun : {sql::Rerun::kIdempotent, sql::Rerun::kOnConflict}) {
    const bool idempotent = rerun == sql::Rerun::kIdempotent;
    SCOPED_TRACE(idempotent);
    ASSERT_TRUE(db_.Pool()->Exec("UPDATE c SET v = 0"));
    auto pool = Open(5);
    auto holder = Open(0);
    auto tx = holder->Begin();
    ASSERT_TRUE(tx);
    ASSERT_TRUE(tx->Exec("UPDATE c SET v = 5 WHERE id = 1"));
    std::atomic<bool> finished{false};
    errors::Result<sql::ExecResult> done = sql::ExecResult{};
    std::thread t([&] {
      done = pool->Exec(
          "SET STATEMENT innodb_lock_wait_timeout = 1 FOR UPDATE c SET v = 7 WHERE id = 1", {},
          rerun);
      finished = true;
    });
    // The holder lets go once the first wait has timed out (or the statement has given up).
    while (pool->Stats().reruns == 0 && !finished) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(tx->Commit());
    t.join();
    EXPECT_EQ(done.has_value(), idempotent);
    if (!done) {
      EXPECT_TRUE(errors::Is(done.error(), sql::ErrLockWaitTimeout)) << done.error().What();
    }
    EXPECT_EQ(Values().first, idempotent ? 7 : 5);
  }
}

}  // namespace
