#pragma once
// Regular files kept for a while, shared by SendFile and Static: a small file read whole into
// memory, a large one kept open and sent from disk, so that slow readers of large files never
// multiply memory.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/http/http.hpp"

namespace http::files {

struct File {
  std::shared_ptr<const std::string> data;  // the content, when it is kept in memory
  std::shared_ptr<const OpenFile> open;     // else the open file, to be sent from disk
  uint64_t size = 0;
  std::time_t modified = 0;
};

// Bounds of the file cache.
struct Limits {
  size_t in_memory_max = size_t{1024} * 1024;      // larger files are sent from disk
  size_t budget_bytes = size_t{64} * 1024 * 1024;  // file bytes kept in memory at most
  size_t max_entries = 1024;                       // files kept, in memory or open
};
// Replaces the limits; entries already kept stay until they expire or make room.
void Configure(Limits limits);

// The regular file at path, from the cache while younger than `keep`; nullopt when it is
// missing, not a regular file or unreadable. Concurrent misses of one path read it once.
std::optional<File> Load(const std::string& path, std::chrono::seconds keep);

// Makes the file the reply's body: its bytes in memory, or its open descriptor.
void Attach(const File& file, Response& out);

// How many times a file was loaded from disk so far (read into memory, or opened to be sent
// from disk).
uint64_t Loads();

// Content type chosen by the file name's extension; "application/octet-stream" when unknown.
std::string_view ContentType(std::string_view path);

}  // namespace http::files
