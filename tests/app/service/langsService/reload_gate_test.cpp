#include "app/service/langsService/reload_gate.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <thread>
#include <vector>

#include "lib/async/spawn.hpp"

namespace {

using namespace std::chrono_literals;

// Request coroutines on one loop: a load suspends in the middle, as one reading the database
// does, and the loop must go on serving the others meanwhile.
TEST(ReloadGate, AFloodCostsOneLoadAtATimeAndEachWaiterGetsItsLoadsResult) {
  langsService::ReloadGate gate;
  boost::asio::io_context loop;
  int loads = 0, running = 0, most_at_once = 0;
  auto load = [&]() -> errors::Status {
    const int n = ++loads;
    most_at_once = std::max(most_at_once, ++running);
    async::Sleep(10ms);
    --running;
    if (n == 1) return errors::Fail(errors::New("first load fails"));
    return {};
  };
  std::vector<bool> ok;
  for (int i = 0; i < 30; ++i) {
    async::Spawn(loop.get_executor(), [&] { ok.push_back(gate.Run(load).has_value()); });
  }
  loop.run();
  // The first caller ran load 1; the other 29 arrived while it ran and shared load 2.
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(most_at_once, 1);
  ASSERT_EQ(ok.size(), 30u);
  EXPECT_FALSE(ok.front());
  for (size_t i = 1; i < ok.size(); ++i) EXPECT_TRUE(ok[i]) << i;
}

TEST(ReloadGate, EveryCallerSeesTheTableAsItWasWhenItAsked) {
  langsService::ReloadGate gate;
  boost::asio::io_context loop;
  int table_version = 0;   // what the database holds
  int loaded_version = 0;  // what the last finished load read
  int loads = 0;
  auto load = [&]() -> errors::Status {
    ++loads;
    const int read = table_version;
    async::Sleep(10ms);
    loaded_version = read;
    return {};
  };
  std::vector<std::pair<int, int>> asked_seen;
  for (int i = 0; i < 20; ++i) {
    async::Spawn(loop.get_executor(), [&, i] {
      async::Sleep(std::chrono::milliseconds(3 * i));  // arrive during loads, not only between
      const int asked = ++table_version;               // the table changed, then a reload
      EXPECT_TRUE(gate.Run(load));
      asked_seen.emplace_back(asked, loaded_version);
    });
  }
  loop.run();
  ASSERT_EQ(asked_seen.size(), 20u);
  for (const auto& [asked, seen] : asked_seen) EXPECT_GE(seen, asked);
  EXPECT_LT(loads, 20);  // callers that arrived together shared loads
}

TEST(ReloadGate, PlainThreadsWaitToo) {
  langsService::ReloadGate gate;
  std::atomic<int> running = 0;
  std::atomic<bool> overlapped = false;
  auto load = [&]() -> errors::Status {
    if (++running > 1) overlapped = true;
    std::this_thread::sleep_for(2ms);
    --running;
    return {};
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 5; ++j) EXPECT_TRUE(gate.Run(load));
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(overlapped);
}

}  // namespace
