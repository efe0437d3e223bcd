#pragma once
// Content codings: which ones a request's Accept-Encoding accepts, and the copies of a file
// compressed ahead of time beside it (NAME.br, NAME.gz) (internal to the framework).

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/http/files.hpp"

namespace http::negotiate {

enum class Coding { kBrotli, kGzip };
std::string_view Name(Coding coding);    // in Content-Encoding: "br", "gzip"
std::string_view Suffix(Coding coding);  // of a copy beside its file: ".br", ".gz"

// The codings Accept-Encoding accepts with a weight above 0, by name or through "*", the
// heavier first and brotli first between equals. None for an empty or absent header.
std::vector<Coding> Accepted(std::string_view accept_encoding);

// Adds Accept-Encoding to the reply's Vary (a cache must keep one reply per coding).
void AddVary(Ctx& c);

// Where a copy may be read from: the path given, or nothing when it must not be used.
using Locate = std::function<std::optional<std::string>(const std::string& copy)>;

// Makes the reply's body the best copy of the file at `path` that the request accepts and that
// is not older than the file, with its Content-Encoding, else the file itself; either way
// AddVary.
void AttachBest(Ctx& c, const std::string& path, const files::File& file, std::chrono::seconds keep,
                const Locate& locate);

}  // namespace http::negotiate
