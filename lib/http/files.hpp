#pragma once
// Regular files read whole and kept in memory for a while, shared by SendFile and Static.

#include <chrono>
#include <cstddef>
#include <cstdint>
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

// Bounds of the file cache.
struct Limits {
  size_t budget_bytes = 64 * 1024 * 1024;  // file bytes kept in memory at most
  size_t max_entries = 1024;
};
// Replaces the limits; entries already kept stay until they expire or make room.
void Configure(Limits limits);

// The regular file at path, from the cache while younger than `keep`; nullopt when it is
// missing, not a regular file or unreadable. Concurrent misses of one path read it once.
std::optional<File> Load(const std::string& path, std::chrono::seconds keep);

// How many times a file was read from disk so far.
uint64_t Reads();

// Content type chosen by the file name's extension; "application/octet-stream" when unknown.
std::string_view ContentType(std::string_view path);

}  // namespace http::files
