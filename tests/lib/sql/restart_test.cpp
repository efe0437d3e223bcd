#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "lib/async/async.hpp"
#include "lib/async/spawn.hpp"
#include "lib/sql/sql.hpp"

namespace {

// A MariaDB server of this test's own, so that it can be stopped and started again.
class PrivateServer {
 public:
  PrivateServer()
      : dir_(fmt::format("{}/restart-mariadb-{}", NORVO_BINARY_DIR, ::getpid())),
        port_(FreePort()) {
    std::filesystem::remove_all(dir_);
  }
  ~PrivateServer() {
    Shell(fmt::format("mariadb_stop '{}'", dir_));
    std::filesystem::remove_all(dir_);
  }
  void Start() { ASSERT_EQ(Shell(fmt::format("mariadb_start '{}' {}", dir_, port_)), 0); }
  void Stop() { ASSERT_EQ(Shell(fmt::format("mariadb_stop '{}'", dir_)), 0); }
  const std::string& Dir() const { return dir_; }
  sql::Options Options() const {
    sql::Options opts;
    opts.host = "127.0.0.1";
    opts.port = port_;
    opts.user = "root";
    opts.log_errors = false;
    return opts;
  }

 private:
  // Runs one of the script's functions; its output goes to standard error.
  static int Shell(const std::string& call) {
    std::string script =
        fmt::format("source '{}/scripts/lib/mariadb.sh' && {}", NORVO_SOURCE_DIR, call);
    return std::system(fmt::format("bash -c \"{}\" >&2", script).c_str());
  }
  static unsigned FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
  }

  std::string dir_;
  unsigned port_;
};

int64_t Count(sql::Pool& pool, const char* s) {
  auto row = pool.QueryRow("SELECT COUNT(*) FROM t WHERE s = ?", {s});
  EXPECT_TRUE(row) << row.error().What();
  return row ? (*row)[0].Int64() : -1;
}

// Starts the server, creates r.t (id, s) and opens a pool on r; null after a failure.
std::shared_ptr<sql::Pool> StartWithTable(PrivateServer& server) {
  server.Start();
  if (testing::Test::HasFatalFailure()) return nullptr;
  auto made = sql::RunScript(server.Options(),
                             "CREATE DATABASE r; CREATE TABLE r.t (id INT AUTO_INCREMENT PRIMARY "
                             "KEY, s VARCHAR(16))");
  EXPECT_TRUE(made) << made.error().What();
  sql::Options opts = server.Options();
  opts.database = "r";
  auto opened = sql::Pool::Open(opts);
  EXPECT_TRUE(opened) << opened.error().What();
  return opened ? *opened : nullptr;
}

TEST(PoolRestart, NextStatementsSucceedAfterTheServerComesBack) {
  PrivateServer server;
  auto pool = StartWithTable(server);
  ASSERT_TRUE(pool);
  // Servers started side by side must not share a temporary folder: each one's start-up clean-up
  // would remove the others' files.
  auto tmpdir = pool->QueryRow("SELECT @@tmpdir", {});
  ASSERT_TRUE(tmpdir) << tmpdir.error().What();
  EXPECT_EQ((*tmpdir)[0].Text(),
            (std::filesystem::weakly_canonical(server.Dir()) / "tmp").string());
  pool->SetMaxIdleConns(4);

  // Several idle connections, each with the statements cached.
  {
    std::vector<sql::Tx> txs;
    for (int i = 0; i < 3; ++i) {
      auto tx = pool->Begin();
      ASSERT_TRUE(tx);
      ASSERT_TRUE(tx->Exec("INSERT INTO t (s) VALUES (?)", {"before"}));
      ASSERT_TRUE(tx->QueryRow("SELECT COUNT(*) FROM t WHERE s = ?", {"before"}));
      txs.push_back(std::move(*tx));
    }
    for (auto& tx : txs) ASSERT_TRUE(tx.Commit());
  }
  ASSERT_EQ(pool->Stats().idle, 3);

  server.Stop();
  EXPECT_FALSE(pool->Exec("INSERT INTO t (s) VALUES (?)", {"down"}));
  EXPECT_FALSE(pool->QueryRow("SELECT COUNT(*) FROM t WHERE s = ?", {"down"}));
  server.Start();
  ASSERT_FALSE(testing::Test::HasFatalFailure());

  for (int i = 0; i < 4; ++i) {
    auto ins = pool->Exec("INSERT INTO t (s) VALUES (?)", {"after"});
    ASSERT_TRUE(ins) << i << ": " << ins.error().What();
  }
  EXPECT_EQ(Count(*pool, "after"), 4);  // each write ran exactly once
  EXPECT_EQ(Count(*pool, "before"), 3);
  EXPECT_EQ(Count(*pool, "down"), 0);
}

// Coroutines on one loop keep running statements through a stop and a restart of the server:
// while it is down each gets its error reply and goes on (none hangs), and once it is back each
// succeeds again on fresh connections.
TEST(PoolRestart, CoroutinesUnderLoadGetErrorsWhileDownAndRecover) {
  PrivateServer server;
  auto pool = StartWithTable(server);
  ASSERT_TRUE(pool);
  pool->SetMaxOpenConns(4);
  pool->SetMaxIdleConns(4);

  constexpr int kWorkers = 8;  // more than the open limit: some always wait for a connection
  enum Phase { kUp, kDown, kBack, kDone };
  std::atomic<int> phase{kUp};
  struct Counts {
    std::atomic<int> ok_up{0}, failed_down{0}, ok_back{0};
  };
  std::vector<Counts> counts(kWorkers);
  std::atomic<int> writes_back{0};
  boost::asio::io_context loop;
  for (int w = 0; w < kWorkers; ++w) {
    async::Spawn(loop.get_executor(), [&, w] {
      for (int n = 0; phase != kDone; ++n) {
        const int seen = phase;
        auto row = pool->QueryRow("SELECT COUNT(*) FROM t WHERE s = ?", {"x"});
        if (seen == kUp && row) ++counts[w].ok_up;
        if (seen == kDown && phase == kDown && !row) ++counts[w].failed_down;
        if (seen == kBack && row) {
          ++counts[w].ok_back;
          if (pool->Exec("INSERT INTO t (s) VALUES (?)", {"back"})) ++writes_back;
        }
        if (!row) async::Sleep(std::chrono::milliseconds(5));  // as a client would back off
      }
    });
  }
  std::thread runner([&] { loop.run(); });
  auto wait_all = [&](auto member) {
    for (bool all = false; !all; std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
      all = true;
      for (auto& c : counts) all = all && (c.*member).load() > 0;
    }
  };
  wait_all(&Counts::ok_up);
  phase = kDown;
  server.Stop();
  // Every worker keeps getting answers while the server is gone: none is stuck on a dead socket.
  wait_all(&Counts::failed_down);
  server.Start();
  phase = kBack;
  wait_all(&Counts::ok_back);
  phase = kDone;
  runner.join();
  ASSERT_FALSE(testing::Test::HasFatalFailure());

  EXPECT_LE(pool->Stats().open, 4);
  EXPECT_EQ(pool->Stats().open, pool->Stats().idle);
  EXPECT_EQ(Count(*pool, "back"), writes_back.load());  // each write ran exactly once
}

}  // namespace
