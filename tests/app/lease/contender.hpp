#pragma once
// Starts tests/app/lease/contender (another instance over the same database) and races several.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/process/process.hpp"

namespace contender {

using namespace std::chrono_literals;

inline proctest::Process Start(std::vector<std::string> args, const std::string& go = {}) {
  proctest::Options options;
  options.program = std::string(NORVO_BINARY_DIR) + "/tests/app/lease/contender";
  options.args = std::move(args);
  if (!go.empty()) options.env = {{"NORVO_CONTENDER_GO", go}};
  auto p = proctest::Process::Start(std::move(options));
  if (!p) throw std::runtime_error(p.error().What());
  return std::move(*p);
}

// Standard output of a contender that exited 0.
inline std::string Finished(proctest::Process& p) {
  auto status = p.Wait(60s);
  EXPECT_TRUE(status && status->code == 0) << p.Stderr();
  return p.Stdout();
}

// Starts one contender per argument list, lets them go together, and returns their outputs.
inline std::vector<std::string> Race(const std::vector<std::vector<std::string>>& each) {
  const std::string go =
      (std::filesystem::temp_directory_path() /
       ("norvo-go-" + std::to_string(::getpid()) + "-" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
          .string();
  std::vector<proctest::Process> running;
  for (const auto& args : each) running.push_back(Start(args, go));
  std::ofstream(go).put('\n');
  std::vector<std::string> out;
  for (auto& p : running) out.push_back(Finished(p));
  std::filesystem::remove(go);
  return out;
}

}  // namespace contender
