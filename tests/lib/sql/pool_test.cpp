/*
 * Exercises the pool with blocking calls against a real database: values going out and back, error
 * kinds, transactions, connection limits, and what happens when a connection dies. Each test opens
 * its own pool on the fixture's database and works on table t. Where a connection must be killed
 * from outside, the fixture's separate pool sends the KILL and watches the process list. Tests
 * that need a statement blocked while they act run it on a second thread, and join that thread
 * before checking its final result.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <thread>

#include "lib/sql/sql.hpp"
#include "lib/tz/tz.hpp"
#include "tests/support/testdb/testdb.hpp"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// gtest builds a new fixture for each test, so SetUp creates t again before every body and no test
// sees another's rows.
class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every column but the generated id may be NULL, so a test inserts only what it needs. The
    // unique key on s refuses a repeated text but lets any number of NULLs in.
    db_.Exec(
        "CREATE TABLE t (id BIGINT UNSIGNED AUTO_INCREMENT PRIMARY KEY, i BIGINT NULL, "
        "u BIGINT UNSIGNED NULL, d DOUBLE NULL, s VARCHAR(64) NULL, b BLOB NULL, "
        "dt DATETIME(6) NULL, flag TINYINT(1) NULL, UNIQUE KEY uk_s (s))");
  }

  std::shared_ptr<sql::Pool> Open() {
    auto pool = sql::Pool::Open(db_.Options());
    // Throws because ASSERT macros work only in functions returning void; gtest reports the
    // exception as a failure of the test.
    if (!pool) throw std::runtime_error(pool.error().What());
    return *pool;
  }

  // The server gives each session its own id, so equal results from two calls mean the same
  // connection served both. Returns 0 when the query fails, with the failure already recorded.
  uint64_t ConnectionId(sql::Querier& q) {
    auto row = q.QueryRow("SELECT CONNECTION_ID()");
    EXPECT_TRUE(row) << row.error().What();
    return row ? (*row)[0].Uint64() : 0;
  }

  testdb::TestDatabase db_;
};

TEST_F(PoolTest, ValuesRoundTripByKind) {
  auto pool = Open();
  // The explicit length keeps all 4 bytes; built from the bare literal, the string would end at
  // the zero byte and hold just "a".
  const std::string blob("a\0b\xff", 4);
  const sql::Time when = sys_days{2025y / 3 / 1} + 14h + 5min + 9s + 123456us;
  // The two integer limits expose a wrong type on the way: the unsigned maximum read as signed
  // would be -1, and neither a double nor a signed 64-bit integer can hold it.
  auto ins = pool->Exec("INSERT INTO t (i, u, d, s, b, dt, flag) VALUES (?, ?, ?, ?, ?, ?, ?)",
                        {std::numeric_limits<int64_t>::min(), std::numeric_limits<uint64_t>::max(),
                         2.5, "zażółć 😀", sql::Value(blob), when, true});
  ASSERT_TRUE(ins) << ins.error().What();
  EXPECT_EQ(ins->rows_affected, 1u);
  EXPECT_EQ(ins->last_insert_id, 1u);
  // i is NULL through a bound argument, the other columns by default, so the second row covers
  // both.
  ASSERT_TRUE(pool->Exec("INSERT INTO t (i) VALUES (?)", {nullptr}));

  auto rows = pool->Query("SELECT id, i, u, d, s, b, dt, flag FROM t ORDER BY id");
  ASSERT_TRUE(rows) << rows.error().What();
  ASSERT_EQ(rows->size(), 2u);
  const sql::Row& r = (*rows)[0];
  EXPECT_EQ(r["id"].Uint64(), 1u);
  EXPECT_EQ(r["i"].Int64(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(r["u"].Uint64(), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(r["d"].Double(), 2.5);
  EXPECT_EQ(r["s"].Text(), "zażółć 😀");
  EXPECT_EQ(r["b"].Text(), blob);
  EXPECT_EQ(r["dt"].TimeValue(), when);
  EXPECT_TRUE(r["flag"].Bool());
  const sql::Row& empty = (*rows)[1];
  for (const char* col : {"i", "u", "d", "s", "b", "dt", "flag"}) {
    EXPECT_TRUE(empty[col].IsNull()) << col;
  }
  EXPECT_FALSE(empty["s"].OptText());
  EXPECT_FALSE(empty["dt"].OptTime());
}

TEST_F(PoolTest, DateTimesAreStoredAsLocalWallClock) {
  // A zone with a half-hour offset shows any mix-up of local time and UTC.
  ::setenv("TZ", "<+0530>-5:30", 1);
  // Must follow the change of TZ and come before the first conversion, so that the new zone is the
  // one in use.
  tz::Reload();
  auto pool = Open();
  const sql::Time when = sys_days{2025y / 3 / 1} + 14h + 5min + 9s + 120us;
  ASSERT_TRUE(pool->Exec("INSERT INTO t (dt) VALUES (?)", {when}));
  // The cast makes the server write the stored value as text, which shows the wall clock without
  // the client's conversion back to UTC.
  auto row = pool->QueryRow("SELECT CAST(dt AS CHAR) AS text, dt FROM t");
  ASSERT_TRUE(row) << row.error().What();
  // 14:05:09 UTC plus 5:30 is 19:35:09 local.
  EXPECT_EQ((*row)["text"].Text(), "2025-03-01 19:35:09.000120");
  EXPECT_EQ((*row)["dt"].TimeValue(), when);

  ASSERT_TRUE(pool->Exec("UPDATE t SET dt = '2024-12-31 23:59:59.5'"));
  row = pool->QueryRow("SELECT dt FROM t");
  ASSERT_TRUE(row);
  // The literal was stored as local time, so reading subtracts the offset: 23:59:59.5 less 5:30 is
  // 18:29:59.5 on the same day.
  EXPECT_EQ((*row)[0].TimeValue(), sys_days{2024y / 12 / 31} + 18h + 29min + 59s + 500ms);
  ::unsetenv("TZ");
  tz::Reload();
}

TEST_F(PoolTest, OutcomesAndErrors) {
  auto pool = Open();
  auto none = pool->QueryRow("SELECT id FROM t WHERE id = ?", {42});
  ASSERT_FALSE(none);
  EXPECT_TRUE(errors::Is(none.error(), sql::ErrRecordNotFound));
  EXPECT_EQ(none.error().What(), "record not found");

  // Unlike QueryRow, Query treats no rows as success with an empty result.
  auto empty = pool->Query("SELECT id FROM t");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  ASSERT_TRUE(pool->Exec("INSERT INTO t (s) VALUES (?)", {"x"}));
  auto dup = pool->Exec("INSERT INTO t (s) VALUES (?)", {"x"});
  ASSERT_FALSE(dup);
  EXPECT_TRUE(errors::Is(dup.error(), sql::ErrDuplicateEntry));
  EXPECT_NE(dup.error().What().find("Duplicate entry"), std::string::npos);

  auto missing = pool->Query("SELECT nope FROM t");
  ASSERT_FALSE(missing);
  EXPECT_FALSE(errors::Is(missing.error(), sql::ErrRecordNotFound));
  // 1054 is the server's error number for an unknown column.
  EXPECT_NE(missing.error().What().find("1054"), std::string::npos) << missing.error().What();

  // One placeholder but no argument: the call must fail.
  auto args = pool->Query("SELECT id FROM t WHERE id = ?", {});
  EXPECT_FALSE(args);

  auto updated = pool->Exec("UPDATE t SET i = 1 WHERE s = ?", {"x"});
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->rows_affected, 1u);
  // The connection stays usable after all these failures.
  EXPECT_TRUE(pool->QueryRow("SELECT 1"));
}

TEST_F(PoolTest, TransactionsCommitAndRollBack) {
  auto pool = Open();
  {
    auto tx = pool->Begin();
    ASSERT_TRUE(tx) << tx.error().What();
    ASSERT_TRUE(tx->Exec("INSERT INTO t (s) VALUES (?)", {"kept"}));
    ASSERT_TRUE(tx->Commit());
  }
  {
    auto tx = pool->Begin();
    ASSERT_TRUE(tx);
    ASSERT_TRUE(tx->Exec("INSERT INTO t (s) VALUES (?)", {"dropped"}));
    ASSERT_TRUE(tx->Rollback());
    EXPECT_FALSE(tx->Exec("SELECT 1"));  // finished
  }
  {
    auto tx = pool->Begin();
    ASSERT_TRUE(tx);
    ASSERT_TRUE(tx->Exec("INSERT INTO t (s) VALUES (?)", {"abandoned"}));
  }  // destroyed unfinished: rolled back
  auto rows = pool->Query("SELECT s FROM t");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0]["s"].Text(), "kept");
  EXPECT_EQ(pool->Stats().open, pool->Stats().idle);  // every connection came back
}

TEST_F(PoolTest, OneOpenConnectionSerialisesStatements) {
  auto pool = Open();
  pool->SetMaxOpenConns(1);
  auto tx = pool->Begin();  // holds the only connection
  ASSERT_TRUE(tx);
  ASSERT_TRUE(tx->Exec("INSERT INTO t (s) VALUES (?)", {"from tx"}));

  // -1 means the reader has not finished, -2 that its query failed; a real count is 0 or more.
  std::atomic<int64_t> seen{-1};
  std::thread reader([&] {
    auto row = pool->QueryRow("SELECT COUNT(*) FROM t");
    seen = row ? (*row)[0].Int64() : -2;
  });
  // The reader must be waiting for the connection, not running on a second one.
  while (pool->Stats().waits == 0) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(seen.load(), -1);
  EXPECT_EQ(pool->Stats().open, 1);
  // The commit has to precede the join: the reader cannot get the connection while tx holds it.
  ASSERT_TRUE(tx->Commit());
  reader.join();
  // Had it run on its own connection before the commit, it would have counted 0.
  EXPECT_EQ(seen.load(), 1);
  EXPECT_EQ(pool->Stats().opened, 1);
}

TEST_F(PoolTest, IdleLimitAndLifetimeRetireConnections) {
  auto pool = Open();
  uint64_t first = ConnectionId(*pool);
  EXPECT_EQ(ConnectionId(*pool), first);  // reused while idle

  pool->SetMaxIdleConns(0);
  uint64_t a = ConnectionId(*pool);
  uint64_t b = ConnectionId(*pool);
  EXPECT_NE(a, b);  // none kept idle: each statement opens its own
  EXPECT_EQ(pool->Stats().idle, 0);

  // Idle connections must be allowed again first; with a limit of 0 the id would change anyway and
  // prove nothing about the lifetime.
  pool->SetMaxIdleConns(2);
  pool->SetConnMaxLifetime(50ms);
  uint64_t c = ConnectionId(*pool);
  std::this_thread::sleep_for(60ms);
  EXPECT_NE(ConnectionId(*pool), c);  // past its lifetime: replaced
}

TEST_F(PoolTest, ConnectionKilledWhileIdleIsReplaced) {
  auto pool = Open();
  ASSERT_TRUE(pool->Exec("INSERT INTO t (s) VALUES (?)", {"warm"}));  // caches the statement
  uint64_t id = ConnectionId(*pool);
  auto admin = db_.Pool();
  ASSERT_TRUE(admin->Exec("KILL CONNECTION " + std::to_string(id)));
  // KILL can return before the session is gone, so wait until the process list no longer shows it.
  for (bool gone = false; !gone; std::this_thread::sleep_for(2ms)) {
    auto row =
        admin->QueryRow("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ?", {id});
    ASSERT_TRUE(row);
    gone = (*row)[0].Int64() == 0;
  }
  // The idle connection is dead; the write goes to a new one, exactly once.
  auto ins = pool->Exec("INSERT INTO t (s) VALUES (?)", {"after kill"});
  // As s is unique, a second run after a successful first would show up here as a duplicate entry.
  ASSERT_TRUE(ins) << ins.error().What();
  auto rows = pool->QueryRow("SELECT COUNT(*) FROM t WHERE s = ?", {"after kill"});
  ASSERT_TRUE(rows);
  EXPECT_EQ((*rows)[0].Int64(), 1);
  EXPECT_NE(ConnectionId(*pool), id);
}

TEST_F(PoolTest, WriteThatLostItsConnectionIsNotRepeated) {
  // The procedure's insert commits, then its connection dies before the reply arrives.
  db_.Exec(
      "CREATE PROCEDURE insert_and_die() BEGIN INSERT INTO t (s) VALUES ('once'); "
      "KILL CONNECTION CONNECTION_ID(); END");
  auto pool = Open();
  auto out = pool->Exec("CALL insert_and_die()");
  ASSERT_FALSE(out);
  // A repeated call would fail on the unique key and report a duplicate instead, so this error
  // kind, more than the count below, shows that the call ran once.
  EXPECT_TRUE(errors::Is(out.error(), sql::ErrConnectionLost)) << out.error().What();
  auto count = pool->QueryRow("SELECT COUNT(*) FROM t WHERE s = 'once'");
  ASSERT_TRUE(count) << count.error().What();
  EXPECT_EQ((*count)[0].Int64(), 1);
}

TEST_F(PoolTest, ReadThatLostItsConnectionIsRetriedOnce) {
  db_.Exec("CREATE TABLE marker (n INT)");
  auto pool = Open();
  // The first run sleeps until it is killed; the retry sees the marker and returns at once.
  const char* query =
      "SELECT (SELECT COUNT(*) FROM marker) AS n, "
      "SLEEP(IF((SELECT COUNT(*) FROM marker) = 0, 30, 0)) AS slept";
  // Starts as an error, so a reader that never stored a result cannot pass for a success.
  errors::Result<sql::Row> result = errors::Fail(errors::New("not run"));
  std::thread reader([&] { result = pool->QueryRow(query); });
  auto admin = db_.Pool();
  uint64_t victim = 0;
  for (int tries = 0; victim == 0; ++tries) {
    ASSERT_LT(tries, 5000) << "the query never showed up as running";
    // The pattern matches the start of the reader's text; this query begins with "SELECT ID" and
    // so never finds itself.
    auto row = admin->Query(
        "SELECT ID FROM information_schema.PROCESSLIST WHERE INFO LIKE 'SELECT (SELECT COUNT(*) "
        "FROM marker) AS n%'");
    ASSERT_TRUE(row) << row.error().What();
    if (!row->empty()) victim = (*row)[0][0].Uint64();
    std::this_thread::sleep_for(5ms);
  }
  // The marker must be in place before the kill, or the retry would count 0 and sleep for 30
  // seconds again.
  ASSERT_TRUE(admin->Exec("INSERT INTO marker VALUES (1)"));
  ASSERT_TRUE(admin->Exec("KILL CONNECTION " + std::to_string(victim)));
  reader.join();
  ASSERT_TRUE(result) << result.error().What();
  // The first run saw an empty marker table, so 1 can only come from the retry.
  EXPECT_EQ((*result)["n"].Int64(), 1);
}

}  // namespace
