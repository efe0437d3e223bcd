#pragma once
// A working directory laid out as scripts/run leaves the repository: a built front end in
// assets/public/dist and the documentation viewer's files (those that scripts/setup fetched into
// the source tree, linked in).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/norvo_process.hpp"

namespace e2e {

inline constexpr std::string_view kEntryPage = "<!doctype html><p>back office</p>";

inline void WriteFile(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::filesystem::path SwaggerAssets() {
  return std::filesystem::path(NORVO_SOURCE_DIR) / "app/api/swagger/assets";
}

// Fails the calling test when scripts/setup has not fetched the viewer yet.
inline void LayOutFrontEnd(const std::filesystem::path& root) {
  WriteFile(root / "assets/public/dist/index.html", kEntryPage);
  ASSERT_TRUE(std::filesystem::exists(SwaggerAssets() / "swagger-ui-bundle.js"))
      << "the documentation viewer is missing from " << SwaggerAssets() << ": run scripts/setup";
  std::filesystem::create_directories(root / "app/api/swagger");
  std::filesystem::create_directory_symlink(SwaggerAssets(), root / "app/api/swagger/assets");
}

}  // namespace e2e
