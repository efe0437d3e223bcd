#pragma once
// Starts the real norvo binary on a free loopback port in a scratch working directory, for tests
// that drive it from outside: flags, signals, the HTTP pipeline and the database.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// The environment of a service with nothing configured but its listen address; the database
// port names a port where nothing listens, so start-up goes on without a database.
inline Env BaseEnv(uint16_t port) {
  return {{"PATH", "/usr/bin:/bin"},
          {"SERVER_HOST", "127.0.0.1"},
          {"SERVER_PORT", std::to_string(port)},
          {"DB_HOST", "127.0.0.1"},
          {"DB_PORT", "1"}};
}

inline proctest::Process StartNorvo(const Env& env, const std::filesystem::path& cwd,
                                    std::vector<std::string> args = {}) {
  proctest::Options options;
  options.program = BinaryPath();
  options.args = std::move(args);
  options.clear_env = true;
  options.env = env;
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
    for (auto& kv : extra) env.push_back(std::move(kv));
    s.process.emplace(StartNorvo(env, cwd));
    if (!proctest::WaitForPort(s.port, std::chrono::seconds(20))) {
      throw std::runtime_error("service did not listen: " + s.process->Stderr());
    }
    return s;
  }
};

}  // namespace e2e
