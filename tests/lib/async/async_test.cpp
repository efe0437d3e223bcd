#include "lib/async/async.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <thread>

#include "lib/async/loop.hpp"
#include "lib/async/spawn.hpp"

namespace {

using namespace std::chrono_literals;

struct Pipe {
  int fds[2];
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
};

TEST(Async, PlainThreadsBlockAndCoroutinesSuspend) {
  EXPECT_FALSE(async::InCoroutine());
  Pipe p;
  EXPECT_EQ(async::WaitFd(p.fds[0], async::kReadable, 10ms), async::kTimedOut);
  EXPECT_EQ(async::WaitFd(p.fds[1], async::kWritable, 10ms), async::kWritable);

  boost::asio::io_context io;
  std::vector<std::string> order;
  int seen = 0;
  async::Spawn(io.get_executor(), [&] {
    EXPECT_TRUE(async::InCoroutine());
    order.push_back("reader waits");
    seen = async::WaitFd(p.fds[0], async::kReadable | async::kWritable, 5s);
    order.push_back("reader woke");
  });
  async::Spawn(io.get_executor(), [&] {
    order.push_back("writer runs while the reader is suspended");
    async::Sleep(20ms);
    ASSERT_EQ(::write(p.fds[1], "x", 1), 1);
  });
  io.run();
  EXPECT_EQ(seen, async::kReadable);
  EXPECT_EQ(order,
            (std::vector<std::string>{"reader waits", "writer runs while the reader is suspended",
                                      "reader woke"}));
}

TEST(Async, WaitFdTimesOutInACoroutine) {
  Pipe p;
  boost::asio::io_context io;
  int seen = 0;
  async::Spawn(io.get_executor(), [&] { seen = async::WaitFd(p.fds[0], async::kReadable, 20ms); });
  io.run();
  EXPECT_EQ(seen, async::kTimedOut);
}

// A Watch keeps its registration between waits: each wait must still see the edge that comes
// after the caller's EAGAIN, whether it came before the wait started or while it was suspended;
// it moves between loops, outlives a destroyed loop, and the caller may close its descriptor first.
TEST(Async, WatchSeesEveryEdgeAcrossLoops) {
  async::Watch watch;
  Pipe p;
  ASSERT_EQ(::fcntl(p.fds[0], F_SETFL, O_NONBLOCK), 0);
  auto drain = [&] {
    char c;
    while (::read(p.fds[0], &c, 1) == 1) {
    }
  };
  auto round = [&](boost::asio::io_context& io) {
    io.restart();
    std::vector<int> seen;
    async::Spawn(io.get_executor(), [&] {
      for (int i = 0; i < 4; ++i) {
        drain();
        if (i % 2 == 0) {
          ASSERT_EQ(::write(p.fds[1], "x", 1), 1);  // before the wait is queued
        } else {
          auto later = std::make_shared<boost::asio::steady_timer>(io, 5ms);
          later->async_wait([&, later](boost::system::error_code) {
            EXPECT_EQ(::write(p.fds[1], "x", 1), 1);  // while it is suspended
          });
        }
        seen.push_back(watch.Wait(p.fds[0], async::kReadable, 5s));
      }
      drain();
      seen.push_back(watch.Wait(p.fds[0], async::kReadable, 20ms));
    });
    io.run();
    EXPECT_EQ(seen, (std::vector<int>{async::kReadable, async::kReadable, async::kReadable,
                                      async::kReadable, async::kTimedOut}));
  };
  {
    boost::asio::io_context first;
    round(first);
  }  // destroyed with the descriptor still registered
  boost::asio::io_context second;
  round(second);
  boost::asio::io_context third;
  round(third);  // moved away from a loop that still exists
  round(second);
  drain();
  EXPECT_EQ(watch.Wait(p.fds[0], async::kReadable, 10ms), async::kTimedOut);  // plain thread
}

TEST(Async, SignalWakesACoroutineFromAnotherThreadOrTimesOut) {
  boost::asio::io_context io;
  async::Signal woken, never;
  bool got = false, timed_out = true;
  async::Spawn(io.get_executor(), [&] { got = woken.Wait(5s); });
  async::Spawn(io.get_executor(), [&] { timed_out = !never.Wait(20ms); });
  std::thread notifier([&] {
    std::this_thread::sleep_for(30ms);
    woken.Notify();
  });
  io.run();
  notifier.join();
  EXPECT_TRUE(got);
  EXPECT_TRUE(timed_out);

  async::Signal early;
  early.Notify();
  EXPECT_TRUE(early.Wait(0ms));  // a plain thread, notified before it waits
}

TEST(Async, PoolRunsJobsOffTheLoopAndRefusesBeyondItsQueue) {
  async::Pool pool("test", 1, 1);
  boost::asio::io_context io;
  std::atomic<bool> started{false};
  std::atomic<bool> release{false};
  const auto loop_thread = std::this_thread::get_id();
  std::thread::id job_thread;
  int results = 0, refused = 0, submitted = 0;
  bool loop_free = false;
  // The first job occupies the only thread, the second fills the queue, the third is refused.
  // Each waits for the one before it, by state rather than by time, so load cannot reorder them.
  auto ready = [&](int i) { return i == 0 || (i == 1 ? started.load() : submitted == 2); };
  for (int i = 0; i < 3; ++i) {
    async::Spawn(io.get_executor(), [&, i] {
      while (!ready(i)) async::Sleep(1ms);
      ++submitted;  // the loop runs one coroutine at a time: Run below submits before it yields
      auto r = pool.Run([&] {
        job_thread = std::this_thread::get_id();
        started = true;
        while (!release) std::this_thread::sleep_for(1ms);
        return 7;
      });
      if (r) {
        results += *r;
      } else {
        ++refused;
        EXPECT_EQ(r.error().What(), "test pool: queue full");
      }
    });
  }
  async::Spawn(io.get_executor(), [&] {
    while (refused == 0) async::Sleep(1ms);
    loop_free = true;  // the loop kept running while jobs were busy
    release = true;
  });
  io.run();
  EXPECT_TRUE(loop_free);
  EXPECT_NE(job_thread, loop_thread);
  EXPECT_EQ(results, 14);
  EXPECT_EQ(refused, 1);
  // The process-wide CPU pool's threads yield to the event loops.
  const auto thread_nice = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); };
  int cpu_nice = 0;
  boost::asio::io_context cpu_io;
  async::Spawn(cpu_io.get_executor(), [&] { cpu_nice = async::OnCpu(thread_nice).value(); });
  cpu_io.run();
  EXPECT_GT(cpu_nice, thread_nice());
}

// A loop may be destroyed only once no thread still resumes one of its coroutines: the pool's
// thread holds the loop's executor from the job's start until just after handing the coroutine
// back, which can be after the loop finished.
TEST(Async, ALoopIsHeldWhileAResumptionIsUnderWay) {
  async::Pool pool("test", 1, 4);
  boost::asio::io_context io;
  std::atomic<bool> entered{false}, release{false};
  bool resumed = false;
  async::Spawn(io.get_executor(), [&] {
    (void)pool.Run([&] {
      entered = true;
      while (!release) std::this_thread::sleep_for(1ms);
      return 0;
    });
    resumed = true;
  });
  std::thread loop([&] { io.run(); });
  while (!entered) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(async::AwaitResumptions(io, 20ms));
  release = true;
  loop.join();
  EXPECT_TRUE(resumed);
  EXPECT_TRUE(async::AwaitResumptions(io, 5s));
}

TEST(Async, PoolRethrowsAJobsExceptionInTheCaller) {
  async::Pool pool("test", 1, 4);
  boost::asio::io_context io;
  std::string caught;
  async::Spawn(io.get_executor(), [&] {
    try {
      (void)pool.Run([]() -> int { throw std::runtime_error("boom"); });
    } catch (const std::exception& e) {
      caught = e.what();
    }
  });
  io.run();
  EXPECT_EQ(caught, "boom");
  // Outside a coroutine the job runs inline.
  EXPECT_EQ(*pool.Run([] { return std::this_thread::get_id(); }), std::this_thread::get_id());
}

}  // namespace
