#include <gtest/gtest.h>

#include "app/delivery/web/server.hpp"
#include "lib/async/async.hpp"

namespace {

TEST(OffloadPools, SizedFromTheServerSettingsWithDefaultsForUnsetOnes) {
  config::ServerConfig server;
  server.CpuThreads = 3;
  server.BlockingThreads = 0;  // unset: the pool's default
  server.OffloadQueueLimit = 7;
  web::ConfigureOffloadPools(server);
  EXPECT_EQ(async::Cpu().Threads(), 3u);
  EXPECT_EQ(async::Cpu().QueueLimit(), 7u);
  EXPECT_EQ(async::Blocking().Threads(), async::PoolSizes{}.blocking_threads);
  EXPECT_EQ(async::Blocking().QueueLimit(), 7u);
}

}  // namespace
