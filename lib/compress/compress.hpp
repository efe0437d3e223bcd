#pragma once
// Whole-buffer compression (namespace compression: zlib owns the name compress) into the two
// content codings browsers accept: brotli and gzip.

#include <string>
#include <string_view>

namespace compression {

// Quality 0 to 11 (11: smallest, slowest).
std::string Brotli(std::string_view data, int quality = 11);
// Level 1 to 9; a gzip member (RFC 1952) with no name and no time stamp, so equal input gives
// equal output.
std::string Gzip(std::string_view data, int level = 9);

}  // namespace compression
