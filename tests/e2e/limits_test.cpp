// The real binary when clients hold more connections than it has descriptors for: /health must
// still answer, whether the connection limit or the descriptor limit is met first.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/e2e/norvo_process.hpp"
#include "tests/support/http_client/http_client.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Low, but with room for the event loops' own descriptors (a few per core).
const int kDescriptors = 256 + 4 * static_cast<int>(std::thread::hardware_concurrency());
const int kClients = kDescriptors + 150;  // more than the service can hold open

// The service under a descriptor limit of its own, set by prlimit before it starts.
struct Limited {
  uint16_t port = proctest::FreePort().value();
  proctest::Process process;

  explicit Limited(const Env& extra, const ScratchDir& dir) : process(Start(extra, dir)) {}

  proctest::Process Start(const Env& extra, const ScratchDir& dir) {
    Env env = BaseEnv(port);
    env.insert(env.end(), extra.begin(), extra.end());
    env.emplace_back("GOOGLE_APPLICATION_CREDENTIALS", FreshCredentialsFile());
    proctest::Options options;
    options.program = "prlimit";
    options.args = {"--nofile=" + std::to_string(kDescriptors) + ":" + std::to_string(kDescriptors),
                    "--", BinaryPath()};
    options.clear_env = true;
    options.env = env;
    options.cwd = dir.path().string();
    auto started = proctest::Process::Start(std::move(options));
    if (!started) throw std::runtime_error(started.error().What());
    if (!proctest::WaitForPort(port, 20s)) {
      throw std::runtime_error("service did not listen: " + started->Stderr());
    }
    return std::move(*started);
  }
};

// Each client makes a request and then holds its connection, idle.
void HoldIdleConnections(uint16_t port, std::vector<http_client::Client>& held) {
  for (int i = 0; i < kClients; ++i) {
    held.emplace_back(port, "127.0.0.1", 30s);
    held.back().Do("GET", "/health");  // older ones are closed to make room: no check here
  }
}

TEST(Limits, HealthAnswersWhenClientsHoldMoreConnectionsThanTheServiceHasDescriptors) {
  struct Case {
    const char* name;
    Env env;
  } cases[] = {
      // The default connection limit keeps a reserve of descriptors: it is met first.
      {"connection limit", {}},
      // A limit above the descriptors: accepting fails for want of them, and backs off.
      {"descriptor limit", {{"SERVER_MAX_CONNECTIONS", "100000"}}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    Limited service(c.env, dir);
    std::vector<http_client::Client> held;
    held.reserve(kClients);
    HoldIdleConnections(service.port, held);
    for (int i = 0; i < 3; ++i) {
      auto reply = http_client::Client(service.port, "127.0.0.1", 30s).Do("GET", "/health");
      ASSERT_TRUE(reply.has_value()) << c.name;
      EXPECT_EQ(reply->status, 200) << c.name;
    }
    // The newest held connections are still served.
    auto reply = held.back().Do("GET", "/health");
    ASSERT_TRUE(reply.has_value()) << c.name;
    EXPECT_EQ(reply->status, 200) << c.name;
    EXPECT_TRUE(service.process.Running()) << c.name;
  }
}

// Clients that connect and send nothing, more of them than the connection limit and renewed as
// they are closed: each newcomer takes the place of the oldest of them, so /health still answers.
TEST(Limits, HealthAnswersWhileSilentClientsFillTheConnectionLimit) {
  constexpr int kLimit = 40;
  ScratchDir dir;
  // A head limit far longer than the test: only the eviction can make room.
  Service service = Service::Start(dir.path(), {{"SERVER_MAX_CONNECTIONS", std::to_string(kLimit)},
                                                {"SERVER_HEADER_TIMEOUT", "300s"}});
  std::vector<http_client::Client> silent;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < kLimit; ++i) silent.emplace_back(service.port, "127.0.0.1", 30s);
    for (int i = 0; i < 3; ++i) {
      auto reply = http_client::Client(service.port, "127.0.0.1", 30s).Do("GET", "/health");
      ASSERT_TRUE(reply.has_value()) << "round " << round;
      EXPECT_EQ(reply->status, 200);
    }
  }
  // The oldest silent ones made the room.
  EXPECT_TRUE(silent.front().PeerClosed());
  EXPECT_TRUE(service.process->Running());
}

}  // namespace
}  // namespace e2e
