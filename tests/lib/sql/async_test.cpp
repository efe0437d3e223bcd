// The pool through the asynchronous path: statements run in coroutines on local event loops.
#include "lib/async/async.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "lib/async/spawn.hpp"
#include "lib/sql/sql.hpp"
#include "tests/support/testdb/testdb.hpp"

namespace {

using namespace std::chrono_literals;

class AsyncPoolTest : public ::testing::Test {
 protected:
  std::shared_ptr<sql::Pool> Open(sql::Options options) {
    auto pool = sql::Pool::Open(std::move(options));
    if (!pool) throw std::runtime_error(pool.error().What());
    return *pool;
  }
  std::shared_ptr<sql::Pool> Open() { return Open(db_.Options()); }

  testdb::TestDatabase db_;
};

TEST_F(AsyncPoolTest, SlowStatementSuspendsOnlyItsCoroutine) {
  auto pool = Open();
  // The slow statement sleeps, then waits for a lock that the last of the others releases: had
  // it held the loop, the others could never run, and it would give up on the lock with 0.
  auto gate = Open();
  gate->SetMaxOpenConns(1);  // a named lock belongs to its session: keep to one
  ASSERT_TRUE(gate->QueryRow("SELECT GET_LOCK('gate', 0)"));
  boost::asio::io_context loop;  // run by this thread alone
  std::vector<std::string> finished;
  async::Spawn(loop.get_executor(), [&] {
    EXPECT_TRUE(async::InCoroutine());
    auto row = pool->QueryRow("SELECT SLEEP(1) AS slept, GET_LOCK('gate', 30) AS got");
    ASSERT_TRUE(row) << row.error().What();
    EXPECT_EQ((*row)["slept"].Int64(), 0);  // slept the whole second, not interrupted
    EXPECT_EQ((*row)["got"].Int64(), 1);
    finished.push_back("slow");
  });
  int running = 4;
  for (int i = 0; i < 4; ++i) {
    async::Spawn(loop.get_executor(), [&, i] {
      for (int n = 0; n < 20; ++n) {
        auto row = pool->QueryRow("SELECT ? + 1", {n});
        ASSERT_TRUE(row) << row.error().What();
        EXPECT_EQ((*row)[0].Int64(), n + 1);
      }
      finished.push_back("worker " + std::to_string(i));
      if (--running == 0) {
        EXPECT_TRUE(gate->QueryRow("SELECT RELEASE_LOCK('gate')"));
      }
    });
  }
  loop.run();
  // Started first, but the loop served the others while it waited on the server.
  ASSERT_EQ(finished.size(), 5u);
  EXPECT_EQ(finished.back(), "slow");
  EXPECT_GE(pool->Stats().opened, 2);
}

TEST_F(AsyncPoolTest, WaitersGetTheConnectionInArrivalOrder) {
  auto pool = Open();
  pool->SetMaxOpenConns(1);  // one at a time, so the order of use is the order of hand-over
  boost::asio::io_context loop;
  std::vector<int> order;
  for (int i = 0; i < 5; ++i) {
    async::Spawn(loop.get_executor(), [&, i] {
      auto tx = pool->Begin();
      ASSERT_TRUE(tx) << tx.error().What();
      order.push_back(i);
      ASSERT_TRUE(tx->QueryRow("SELECT SLEEP(0.02)"));
      ASSERT_TRUE(tx->Commit());
    });
  }
  loop.run();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(pool->Stats().opened, 1);
  EXPECT_EQ(pool->Stats().waits, 4);
  EXPECT_EQ(pool->Stats().idle, 1);
}

TEST_F(AsyncPoolTest, WaitForAFreeConnectionEndsAtItsLimit) {
  sql::Options options = db_.Options();
  options.acquire_timeout = 1s;
  auto pool = Open(options);
  pool->SetMaxOpenConns(1);
  boost::asio::io_context loop;
  bool gave_up = false, other_ran = false;
  async::Spawn(loop.get_executor(), [&] {
    auto tx = pool->Begin();  // holds the only connection until the other has given up
    ASSERT_TRUE(tx);
    while (!gave_up) async::Sleep(10ms);
    ASSERT_TRUE(tx->Commit());
  });
  async::Spawn(loop.get_executor(), [&] {
    auto row = pool->QueryRow("SELECT 1");
    gave_up = true;
    ASSERT_FALSE(row);
    EXPECT_TRUE(errors::Is(row.error(), sql::ErrPoolTimeout)) << row.error().What();
    // The connection the timed-out waiter never took serves the next statement.
    row = pool->QueryRow("SELECT 2");
    ASSERT_TRUE(row) << row.error().What();
    EXPECT_EQ((*row)[0].Int64(), 2);
    other_ran = true;
  });
  loop.run();
  EXPECT_TRUE(other_ran);
  EXPECT_EQ(pool->Stats().opened, 1);
  EXPECT_EQ(pool->Stats().idle, 1);
}

TEST_F(AsyncPoolTest, LimitsAreProcessWideAcrossLoops) {
  sql::Options options = db_.Options();
  options.acquire_timeout = 1s;  // short, so that waiters also time out while others finish
  auto pool = Open(options);
  pool->SetMaxOpenConns(3);
  pool->SetMaxIdleConns(3);
  constexpr int kLoops = 4;
  std::vector<std::unique_ptr<boost::asio::io_context>> loops;
  std::mutex mu;
  std::set<uint64_t> sessions;
  std::atomic<int> ok{0}, timed_out{0};
  for (int l = 0; l < kLoops; ++l) {
    loops.push_back(std::make_unique<boost::asio::io_context>());
    for (int c = 0; c < 10; ++c) {
      async::Spawn(loops.back()->get_executor(), [&, c] {
        for (int n = 0; n < 10; ++n) {
          auto row = pool->QueryRow("SELECT CONNECTION_ID(), SLEEP(?)", {c == 0 ? 0.02 : 0.0});
          if (!row) {
            EXPECT_TRUE(errors::Is(row.error(), sql::ErrPoolTimeout)) << row.error().What();
            ++timed_out;
            continue;
          }
          ++ok;
          std::lock_guard lk(mu);
          sessions.insert((*row)[0].Uint64());
        }
      });
    }
  }
  std::vector<std::thread> threads;
  for (auto& loop : loops) threads.emplace_back([&loop] { loop->run(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok + timed_out, kLoops * 10 * 10);
  EXPECT_GT(ok, 0);
  EXPECT_LE(sessions.size(), 3u);
  EXPECT_LE(pool->Stats().opened, 3);
  // Every connection came back: none is stranded with a waiter that gave up.
  EXPECT_EQ(pool->Stats().open, pool->Stats().idle);
  EXPECT_TRUE(pool->QueryRow("SELECT 1"));
}

}  // namespace
