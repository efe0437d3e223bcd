#pragma once
// Starts the real norvo binary on a free loopback port in a scratch working directory, for tests
// that drive it from outside: flags, signals, the HTTP pipeline and the database.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/gcloud/service_account.hpp"
#include "tests/support/process/process.hpp"

namespace e2e {

using Env = std::vector<std::pair<std::string, std::string>>;

inline std::string BinaryPath() { return std::string(NORVO_BINARY_DIR) + "/bin/norvo"; }

// A fresh, empty working directory (no .env, no git repository, no assets), removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "norvo-e2e-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Every test comes from 127.0.0.1, so the limits on guessing at the account endpoints are raised
// far beyond what any test does; the tests of those limits set their own.
inline Env RaisedThrottleLimits() {
  constexpr std::string_view kMany = "1000000";
  Env env;
  for (const char* name : {"AUTH_THROTTLE_PAIR_LIMIT", "AUTH_THROTTLE_ADDRESS_LIMIT",
                           "AUTH_THROTTLE_CLIENT_FAILURES", "AUTH_THROTTLE_CLIENT_REQUESTS",
                           "AUTH_THROTTLE_GOOGLE_CALLBACKS", "AUTH_THROTTLE_REFRESH_FAILURES"}) {
    env.emplace_back(name, kMany);
  }
  return env;
}

// The key of the e-mail queue in the tests' settings.
inline constexpr std::string_view kTestQueueKey =
    "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// `extra` added to `env`, its variables replacing those of the same name.
inline void Override(Env& env, Env extra) {
  for (auto& kv : extra) {
    std::erase_if(env, [&](const auto& e) { return e.first == kv.first; });
    env.push_back(std::move(kv));
  }
}

// The environment of a service with nothing configured but its listen address; the database
// port names a port where nothing listens, so start-up goes on without a database.
inline Env BaseEnv(uint16_t port) {
  Env env = {{"PATH", "/usr/bin:/bin"},
             {"SERVER_HOST", "127.0.0.1"},
             {"SERVER_PORT", std::to_string(port)},
             {"DB_HOST", "127.0.0.1"},
             {"DB_PORT", "1"},
             // The durable e-mail queue is on by default and needs its key once e-mail is on.
             {"EMAIL_QUEUE_KEY", std::string(kTestQueueKey)}};
  Override(env, RaisedThrottleLimits());
  return env;
}

// A service-account key file with a fresh key, in a folder of this test program that goes when it
// ends. Its token address is a port where nothing listens: the service starts, and translating
// fails as it would without a reachable Google.
inline std::string FreshCredentialsFile() {
  static ScratchDir dir;
  static std::atomic<int> count{0};
  const std::filesystem::path path =
      dir.path() / ("service-account-" + std::to_string(++count) + ".json");
  gcloudtest::WriteServiceAccountFile(path, "http://127.0.0.1:1/token");
  return path.string();
}

// The service ends at start-up without readable credentials: a start whose environment names
// none gets a fresh file.
inline proctest::Process StartNorvo(const Env& env, const std::filesystem::path& cwd,
                                    std::vector<std::string> args = {}) {
  proctest::Options options;
  options.program = BinaryPath();
  options.args = std::move(args);
  options.clear_env = true;
  options.env = env;
  bool has_credentials = false;
  for (const auto& [name, value] : env) has_credentials |= name == "GOOGLE_APPLICATION_CREDENTIALS";
  if (!has_credentials)
    options.env.emplace_back("GOOGLE_APPLICATION_CREDENTIALS", FreshCredentialsFile());
  options.cwd = cwd.string();
  auto started = proctest::Process::Start(std::move(options));
  if (!started) throw std::runtime_error(started.error().What());
  return std::move(*started);
}

// A running service on a free port; waits until it accepts connections.
struct Service {
  uint16_t port = 0;
  std::optional<proctest::Process> process;

  static Service Start(const std::filesystem::path& cwd, Env extra = {}) {
    Service s;
    s.port = proctest::FreePort().value();
    Env env = BaseEnv(s.port);
    Override(env, std::move(extra));
    s.process.emplace(StartNorvo(env, cwd));
    if (!proctest::WaitForPort(s.port, std::chrono::seconds(20))) {
      throw std::runtime_error("service did not listen: " + s.process->Stderr());
    }
    return s;
  }
};

}  // namespace e2e
