#pragma once
// Runs a test with an empty process environment in a fresh working directory, and puts both back
// afterwards, because the configuration loader reads the real environment and ./.env.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace config_test {

class IsolatedEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_.clear();
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) saved_.emplace_back(*e);
    ::clearenv();
    old_cwd_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("norvo-config-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }

  void TearDown() override {
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(dir_);
    ::clearenv();
    for (const std::string& entry : saved_) {
      const size_t eq = entry.find('=');
      ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
  }

  static void Set(const std::vector<std::pair<std::string, std::string>>& vars) {
    for (const auto& [name, value] : vars) ::setenv(name.c_str(), value.c_str(), 1);
  }

  void WriteDotenv(const std::string& text) const {
    std::ofstream(dir_ / ".env", std::ios::binary) << text;
  }

 private:
  std::vector<std::string> saved_;
  std::filesystem::path old_cwd_;
  std::filesystem::path dir_;
};

// Captured standard error without the logger's date and time prefix, one entry per line.
inline std::vector<std::string> StripTimestamps(const std::string& captured) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < captured.size()) {
    size_t end = captured.find('\n', start);
    if (end == std::string::npos) end = captured.size();
    std::string line = captured.substr(start, end - start);
    // "2025/03/01 14:05:09 " is 20 characters.
    lines.push_back(line.size() >= 20 && line[4] == '/' && line[19] == ' ' ? line.substr(20)
                                                                           : line);
    start = end + 1;
  }
  return lines;
}

}  // namespace config_test
