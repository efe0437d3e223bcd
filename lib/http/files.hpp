#pragma once
// Regular files read whole and kept in memory for a while, shared by SendFile and Static.

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace http::files {

struct File {
  std::shared_ptr<const std::string> data;
  std::time_t modified = 0;
};

// The regular file at path, from the cache while younger than `keep`; nullopt when it is
// missing, not a regular file or unreadable.
std::optional<File> Load(const std::string& path, std::chrono::seconds keep);

// Content type chosen by the file name's extension; "application/octet-stream" when unknown.
std::string_view ContentType(std::string_view path);

}  // namespace http::files
