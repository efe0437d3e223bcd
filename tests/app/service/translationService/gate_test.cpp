// The bound on calls in flight.

#include "app/service/translationService/gate.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(Gate, NoMoreThanTheLimitAreInsideAndEveryoneGetsIn) {
  translationService::Gate gate(3);
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 12; ++i) {
    threads.emplace_back([&] {
      // The pass is held until the lambda ends, after inside has been lowered again, so inside
      // cannot exceed the number of passes given out.
      const auto pass = gate.Enter();
      const int now = ++inside;
      // Raises most to now without a lock. A failed exchange reloads seen, so the loop tries again
      // only while now is still the larger value and cannot overwrite a higher peak from another
      // thread.
      for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      --inside;
      ++done;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(done.load(), 12);
  EXPECT_LE(most.load(), 3);
  EXPECT_EQ(gate.InFlight(), 0u);
}

}  // namespace
