/*
 * Checks that the thread and queue settings reach the process-wide work pools, and that an unset
 * value, given as 0, falls back to its own default.
 */
#include <gtest/gtest.h>

#include "app/delivery/web/server.hpp"
#include "app/utils/offload/offload.hpp"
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
  // Compared with a default-built PoolSizes rather than a number, so a changed default needs no
  // change here.
  EXPECT_EQ(async::Blocking().Threads(), async::PoolSizes{}.blocking_threads);
  EXPECT_EQ(async::Blocking().QueueLimit(), 7u);
}

TEST(OffloadPools, EachKindOfOutgoingCallHasItsOwnShare) {
  config::ServerConfig server;
  // Google sets only its threads and translation only its queue limit, so the default must be
  // applied to each value separately.
  server.GoogleThreads = 2;
  server.GoogleQueueLimit = 0;  // unset: the share's default
  server.TranslateThreads = 0;
  server.TranslateQueueLimit = 5;
  web::ConfigureOffloadPools(server);
  EXPECT_EQ(offload::GoogleSignIn().Threads(), 2u);
  EXPECT_EQ(offload::GoogleSignIn().QueueLimit(), offload::Shares{}.google.queue_limit);
  EXPECT_EQ(offload::Translation().Threads(), offload::Shares{}.translation.threads);
  EXPECT_EQ(offload::Translation().QueueLimit(), 5u);
  EXPECT_NE(&offload::GoogleSignIn(), &offload::Translation());
}

}  // namespace
