// The file cache: concurrent misses of one file read it once, and the bytes it keeps stay within
// its budget.

#include "lib/http/files.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <barrier>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FileCache : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("http_files_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    http::files::Configure({});
    fs::remove_all(dir_);
  }
  std::string Write(const std::string& name, size_t size) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << std::string(size, name[0]);
    return path;
  }

  fs::path dir_;
};

TEST_F(FileCache, ConcurrentMissesOfALargeFileReadItOnce) {
  http::files::Limits limits;
  limits.budget_bytes = 256 * 1024 * 1024;
  http::files::Configure(limits);
  // Large enough that reading it takes far longer than starting the threads.
  const std::string path = Write("large.bin", 48 * 1024 * 1024);
  constexpr int kRequests = 32;
  std::barrier start(kRequests);
  std::vector<std::optional<http::files::File>> got(kRequests);
  const uint64_t before = http::files::Reads();
  {
    std::vector<std::jthread> requests;
    for (int i = 0; i < kRequests; ++i) {
      requests.emplace_back([&, i] {
        start.arrive_and_wait();
        got[i] = http::files::Load(path, std::chrono::seconds(10));
      });
    }
  }
  EXPECT_EQ(http::files::Reads() - before, 1u);
  for (const auto& file : got) {
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->data.get(), got[0]->data.get());  // one copy in memory, shared
  }
  EXPECT_EQ(got[0]->data->size(), 48u * 1024 * 1024);
}

TEST_F(FileCache, KeepsNoMoreBytesThanItsBudget) {
  http::files::Limits limits;
  limits.budget_bytes = 3 * 1024;
  http::files::Configure(limits);
  const std::vector<std::string> paths = {Write("a", 1024), Write("b", 1024), Write("c", 1024),
                                          Write("d", 1024)};
  for (const auto& p : paths) ASSERT_TRUE(http::files::Load(p, std::chrono::seconds(10)));
  const uint64_t before = http::files::Reads();
  // The last three fit; the first, closest to expiring, made room for the fourth.
  for (size_t i = 1; i < paths.size(); ++i) http::files::Load(paths[i], std::chrono::seconds(10));
  EXPECT_EQ(http::files::Reads() - before, 0u);
  http::files::Load(paths[0], std::chrono::seconds(10));
  EXPECT_EQ(http::files::Reads() - before, 1u);
  // A file larger than the whole budget is served but never kept.
  const std::string big = Write("e", 4 * 1024);
  ASSERT_TRUE(http::files::Load(big, std::chrono::seconds(10)));
  ASSERT_TRUE(http::files::Load(big, std::chrono::seconds(10)));
  EXPECT_EQ(http::files::Reads() - before, 3u);
}

}  // namespace
