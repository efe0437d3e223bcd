/*
 * Exercises opening a MySQL pool and the db::Database handle around it, against a test database.
 * newMySQLDB returns either a pool or an error; Database logs such an error instead, stays not
 * connected and may be asked to connect again. Copies of a Database share one connection state,
 * and steps registered before the connection wait for it: those of BeforeConnected run first, then
 * those of OnConnected.
 */
#include "app/db/db.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/testdb/capture.hpp"
#include "tests/support/testdb/testdb.hpp"

namespace {

TEST(NewMySQLDB, ConnectsTunesAndAnnounces) {
  testdb::TestDatabase test;
  config::DatabaseConfig cfg = test.Config();
  cfg.MaxIdleConns = 0;
  // The capture must exist before the pool is opened, because the success line is written during
  // that call.
  testdb::CaptureFd err(STDERR_FILENO);
  auto pool = db::newMySQLDB(cfg);
  std::string log = err.Text();
  ASSERT_TRUE(pool) << pool.error().What();
  ASSERT_NE(*pool, nullptr);
  EXPECT_NE(log.find(" ✓ Database connection established successfully\n"), std::string::npos)
      << log;
  EXPECT_FALSE((*pool)->ServerVersion().empty());

  // The idle limit took effect: the connection of the opening handshake was not kept.
  ASSERT_TRUE((*pool)->QueryRow("SELECT 1"));
  // With no idle connections allowed, the one used by SELECT 1 is closed when it comes back, so
  // open drops to 0 as well.
  EXPECT_EQ((*pool)->Stats().idle, 0);
  EXPECT_EQ((*pool)->Stats().open, 0);
}

TEST(NewMySQLDB, FailuresCarryTheConnectPrefix) {
  testdb::TestDatabase test;
  struct Case {
    const char* name;
    void (*change)(config::DatabaseConfig&);
    const char* detail;
  };
  const Case cases[] = {
      {"port 0", [](config::DatabaseConfig& c) { c.Port = 0; }, "port 0"},
      {"wrong password", [](config::DatabaseConfig& c) { c.Password = "wrong-s3cret"; },
       "Access denied"},
      {"unknown database", [](config::DatabaseConfig& c) { c.Name = "norvo_no_such_db"; },
       "Unknown database"},
      {"text that does not parse", [](config::DatabaseConfig& c) { c.Host = "h)x"; },
       "invalid DSN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config::DatabaseConfig cfg = test.Config();
    c.change(cfg);
    testdb::CaptureFd err(STDERR_FILENO);
    auto pool = db::newMySQLDB(cfg);
    std::string log = err.Text();
    ASSERT_FALSE(pool);
    EXPECT_TRUE(pool.error().What().starts_with("failed to connect to database: "))
        << pool.error().What();
    EXPECT_NE(pool.error().What().find(c.detail), std::string::npos) << pool.error().What();
    // Database::Connect logs this error text, so the password must not appear in it.
    EXPECT_EQ(pool.error().What().find("wrong-s3cret"), std::string::npos);
    EXPECT_EQ(log, "");  // no success line
  }
}

TEST(DatabaseConnect, FailureLeavesItNotConnectedAndIsLogged) {
  testdb::TestDatabase test;
  config::DatabaseConfig cfg = test.Config();
  cfg.Port = 0;
  const db::Database database;
  testdb::CaptureFd err(STDERR_FILENO);
  database.Connect(cfg);
  std::string log = err.Text();
  EXPECT_FALSE(database.Connected());
  EXPECT_NE(log.find(" ERROR ⚠️ No connection to database was possible to establish "
                     "error=\"failed to connect to database: "),
            std::string::npos)
      << log;

  // Every operation fails with the no-database error until the first connection.
  auto row = database.QueryRow("SELECT 1");
  ASSERT_FALSE(row);
  EXPECT_TRUE(errors::Is(row.error(), db::ErrNoDatabase));
  EXPECT_TRUE(errors::Is(database.Query("SELECT 1").error(), db::ErrNoDatabase));
  EXPECT_TRUE(errors::Is(database.Exec("DO 1").error(), db::ErrNoDatabase));
  EXPECT_TRUE(errors::Is(database.Begin().error(), db::ErrNoDatabase));

  database.Connect(test.Config());  // not yet connected, so it tries again
  ASSERT_TRUE(database.Connected());
  // cfg still has port 0, so a real attempt here would fail.
  database.Connect(cfg);  // connected: nothing happens
  EXPECT_TRUE(database.Connected());
  EXPECT_TRUE(database.QueryRow("SELECT 1"));
}

TEST(DatabaseReconnector, WaitingStepsRunOnceWhenItConnects) {
  testdb::TestDatabase test;
  config::DatabaseConfig down = test.Config();
  down.Port = 0;
  const db::Database database;
  const db::Database copy = database;  // a repository's copy made before the connection
  // Atomic because the steps are run by the reconnector while this thread polls runs.
  std::atomic<int> runs = 0, prepared = 0;
  // Registered before the BeforeConnected step yet run after it: the kind of step sets the order,
  // not the order of registration, and the check of prepared relies on that.
  database.OnConnected([&](sql::Pool& pool) {
    EXPECT_TRUE(pool.QueryRow("SELECT 1"));
    EXPECT_EQ(prepared, 1);
    ++runs;
  });
  // Runs first, while the database still counts as not connected.
  database.BeforeConnected([&](sql::Pool& pool) {
    // The step must use the pool it is handed, as queries through the database are still refused
    // with ErrNoDatabase.
    EXPECT_TRUE(pool.QueryRow("SELECT 1"));
    EXPECT_FALSE(copy.Connected());
    auto refused = copy.QueryRow("SELECT 1");
    EXPECT_TRUE(!refused && errors::Is(refused.error(), db::ErrNoDatabase));
    ++prepared;
  });
  {
    testdb::CaptureFd err(STDERR_FILENO);
    // A failed attempt leaves the steps waiting; they are neither run nor dropped.
    database.Connect(down);
  }
  ASSERT_FALSE(database.Connected());
  EXPECT_EQ(runs, 0);

  {
    db::Reconnector retry(database, test.Config(), std::chrono::milliseconds(20));
    // Waits for at most 500 sleeps of 20 ms, about ten seconds, and stops as soon as the step has
    // run.
    for (int i = 0; i < 500 && runs == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(runs, 1);
  EXPECT_TRUE(copy.Connected());  // copies share the connection
  EXPECT_TRUE(copy.QueryRow("SELECT 1"));

  // A step registered once connected runs at once, on the calling thread.
  bool late = false;
  copy.OnConnected([&](sql::Pool&) { late = true; });
  EXPECT_TRUE(late);
  late = false;
  copy.BeforeConnected([&](sql::Pool&) { late = true; });
  EXPECT_TRUE(late);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(prepared, 1);
  EXPECT_FALSE(database.Attach(test.Pool()));  // connected: a second pool is dropped
}

TEST(DatabaseErrors, NotFoundBecomesTheCatalogueErrorAndTheRestADatabaseError) {
  const errors::Error mine = errors::New("mine");
  // The not-found error is recognised through its wrapping and replaced by the caller's error,
  // without a prefix.
  EXPECT_EQ(db::LookupError(errors::Wrap("query", sql::ErrRecordNotFound), mine).What(), "mine");
  // This error gets the prefix but keeps its cause, so errors::Is still finds ErrNoDatabase.
  const errors::Error other = db::LookupError(db::ErrNoDatabase, mine);
  EXPECT_EQ(other.What(), "database error: database connection is not available");
  EXPECT_TRUE(errors::Is(other, db::ErrNoDatabase));
}

}  // namespace
