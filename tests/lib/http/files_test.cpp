// The file cache: concurrent misses of one file load it once, large files are sent from disk
// rather than memory, and the bytes it keeps stay within its budget.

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

TEST_F(FileCache, ConcurrentMissesOfALargeFileLoadItOnce) {
  constexpr size_t kSize = 48 * 1024 * 1024;
  struct Case {
    const char* name;
    size_t in_memory_max;
    bool in_memory;
  };
  // Large enough that loading it into memory takes far longer than starting the threads.
  const Case cases[] = {{"read into memory", 64 * 1024 * 1024, true},
                        {"sent from disk", 1024 * 1024, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http::files::Limits limits;
    limits.in_memory_max = c.in_memory_max;
    limits.budget_bytes = 256 * 1024 * 1024;
    http::files::Configure(limits);
    const std::string path = Write(std::string("l") + c.name, kSize);
    constexpr int kRequests = 32;
    std::barrier start(kRequests);
    std::vector<std::optional<http::files::File>> got(kRequests);
    const uint64_t before = http::files::Loads();
    {
      std::vector<std::jthread> requests;
      for (int i = 0; i < kRequests; ++i) {
        requests.emplace_back([&, i] {
          start.arrive_and_wait();
          got[i] = http::files::Load(path, std::chrono::seconds(10));
        });
      }
    }
    EXPECT_EQ(http::files::Loads() - before, 1u);
    for (const auto& file : got) {
      ASSERT_TRUE(file.has_value());
      // One copy in memory, or one open descriptor, shared by every reply.
      EXPECT_EQ(file->data.get(), got[0]->data.get());
      EXPECT_EQ(file->open.get(), got[0]->open.get());
      EXPECT_EQ(file->size, kSize);
    }
    EXPECT_EQ(got[0]->data != nullptr, c.in_memory);
    EXPECT_EQ(got[0]->open != nullptr, !c.in_memory);
  }
}

TEST_F(FileCache, KeepsNoMoreBytesThanItsBudget) {
  http::files::Limits limits;
  limits.budget_bytes = 3 * 1024;
  http::files::Configure(limits);
  const std::vector<std::string> paths = {Write("a", 1024), Write("b", 1024), Write("c", 1024),
                                          Write("d", 1024)};
  for (const auto& p : paths) ASSERT_TRUE(http::files::Load(p, std::chrono::seconds(10)));
  const uint64_t before = http::files::Loads();
  // The last three fit; the first, closest to expiring, made room for the fourth.
  for (size_t i = 1; i < paths.size(); ++i) http::files::Load(paths[i], std::chrono::seconds(10));
  EXPECT_EQ(http::files::Loads() - before, 0u);
  http::files::Load(paths[0], std::chrono::seconds(10));
  EXPECT_EQ(http::files::Loads() - before, 1u);
  // A file larger than the whole budget is served but never kept.
  const std::string big = Write("e", 4 * 1024);
  ASSERT_TRUE(http::files::Load(big, std::chrono::seconds(10)));
  ASSERT_TRUE(http::files::Load(big, std::chrono::seconds(10)));
  EXPECT_EQ(http::files::Loads() - before, 3u);
}

}  // namespace
