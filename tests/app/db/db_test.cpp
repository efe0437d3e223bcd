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
    EXPECT_EQ(pool.error().What().find("wrong-s3cret"), std::string::npos);
    EXPECT_EQ(log, "");  // no success line
  }
}

TEST(DbInit, FailureLeavesTheHandleAbsentAndIsLogged) {
  testdb::TestDatabase test;
  config::DatabaseConfig cfg = test.Config();
  cfg.Port = 0;
  testdb::CaptureFd err(STDERR_FILENO);
  db::Init(cfg);
  std::string log = err.Text();
  EXPECT_EQ(db::DB(), nullptr);
  EXPECT_NE(log.find(" ERROR ⚠️ No connection to database was possible to establish "
                     "error=\"failed to connect to database: "),
            std::string::npos)
      << log;

  auto absent = db::Require(db::DB());
  ASSERT_FALSE(absent);
  EXPECT_TRUE(errors::Is(absent.error(), db::ErrNoDatabase));

  db::Init(test.Config());  // not yet present, so it tries again
  auto present = db::DB();
  ASSERT_NE(present, nullptr);
  db::Init(cfg);  // present: nothing happens
  EXPECT_EQ(db::DB(), present);
  EXPECT_TRUE(present->QueryRow("SELECT 1"));
}

TEST(DbKeepConnecting, WaitingStepsRunOnceWhenTheHandleAppears) {
  testdb::TestDatabase test;
  config::DatabaseConfig down = test.Config();
  down.Port = 0;
  std::atomic<int> runs = 0;
  std::shared_ptr<sql::Pool> seen;
  db::OnConnected([&](std::shared_ptr<sql::Pool> pool) {
    seen = std::move(pool);
    ++runs;
  });
  {
    testdb::CaptureFd err(STDERR_FILENO);
    db::Init(down);
  }
  ASSERT_EQ(db::DB(), nullptr);
  EXPECT_EQ(runs, 0);

  db::KeepConnecting(test.Config(), std::chrono::milliseconds(20));
  for (int i = 0; i < 500 && runs == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(runs, 1);
  EXPECT_EQ(seen, db::DB());
  auto present = db::Require(nullptr);  // a repository without a pool of its own follows it
  ASSERT_TRUE(present);
  EXPECT_EQ(*present, seen.get());

  // A step registered once the handle is present runs at once, on the calling thread.
  std::shared_ptr<sql::Pool> late;
  db::OnConnected([&](std::shared_ptr<sql::Pool> pool) { late = std::move(pool); });
  EXPECT_EQ(late, seen);
  EXPECT_EQ(runs, 1);
}

}  // namespace
