// The server with handlers that wait on a real database statement: the statement suspends only
// its own request, and the shutdown waits for it.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib/http/http.hpp"
#include "lib/sql/sql.hpp"
#include "tests/lib/http/serving.hpp"
#include "tests/support/http_client/http_client.hpp"
#include "tests/support/testdb/testdb.hpp"

namespace {

using http_client::Client;
using namespace std::chrono_literals;

// Start must run before serving_ is used, since the optional is empty until then. The handlers run
// on the server's side and report back through entered_ and finished_, which the test thread
// reads.
class ServerOnDatabase : public ::testing::Test {
 protected:
  // One loop, so that every request shares it with the slow one.
  void Start() {
    http::Config cfg;
    cfg.loops = 1;
    serving_.emplace(
        [this](http::App& app) {
          app.Get("/slow", [this](http::Ctx& c) -> http::Result {
            // Counted before the statement is issued, so WaitEntered returns once the request has
            // reached its handler, not once the database has begun to sleep.
            ++entered_;
            auto row = db_.Pool()->QueryRow("SELECT SLEEP(1) AS slept");
            if (!row) return errors::Fail(row.error());
            Record("slow");
            return c.Send("slept");
          });
          app.Get("/quick", [this](http::Ctx& c) -> http::Result {
            // The bound 41 comes back as 42, which shows that the reply went through the database.
            auto row = db_.Pool()->QueryRow("SELECT ? + 1 AS n", {41});
            if (!row) return errors::Fail(row.error());
            Record("quick");
            return c.Send(std::to_string((*row)["n"].Int64()));
          });
        },
        std::move(cfg));
  }
  void Record(std::string what) {
    // Handlers append while the test thread may read, so both sides take mu_.
    std::lock_guard lock(mu_);
    finished_.push_back(std::move(what));
  }
  void WaitEntered() {
    while (entered_ == 0) std::this_thread::sleep_for(1ms);
  }

  testdb::TestDatabase db_;
  std::optional<http_test::Serving> serving_;
  std::atomic<int> entered_ = 0;
  std::mutex mu_;
  std::vector<std::string> finished_;
};

TEST_F(ServerOnDatabase, ASlowStatementSuspendsOnlyItsOwnRequest) {
  Start();
  Client slow(serving_->port());
  ASSERT_TRUE(slow.Send("GET", "/slow"));
  WaitEntered();
  // Each quick request opens its own connection while /slow sleeps for a second on the same loop.
  // If the statement held the loop, "slow" would be recorded before the three "quick" entries.
  for (int i = 0; i < 3; ++i) {
    auto r = Client(serving_->port()).Do("GET", "/quick");
    ASSERT_TRUE(r) << i;
    EXPECT_EQ(r->body, "42");
  }
  auto r = slow.Read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "slept");
  std::lock_guard lock(mu_);
  EXPECT_EQ(finished_, (std::vector<std::string>{"quick", "quick", "quick", "slow"}));
}

TEST_F(ServerOnDatabase, ShutdownWaitsForARequestSuspendedOnTheDatabase) {
  Start();
  Client slow(serving_->port());
  ASSERT_TRUE(slow.Send("GET", "/slow"));
  WaitEntered();
  // The ten seconds leave ample room for the one-second statement, so a deadline error here means
  // the shutdown did not pick up the finished request. The reply is read only after the server has
  // stopped.
  auto stopped = serving_->Stop(10s);
  EXPECT_TRUE(stopped) << (stopped ? "" : stopped.error().What());
  auto r = slow.Read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "slept");
  EXPECT_EQ(r->Header("Connection"), "close");
}

}  // namespace
