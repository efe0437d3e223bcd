#pragma once
// Decoders of the content codings the service sends, so tests can read what a browser reads.

#include <optional>
#include <string>
#include <string_view>

namespace decompress {

// nullopt when the data is not one whole stream of that coding.
std::optional<std::string> Brotli(std::string_view data);
std::optional<std::string> Gzip(std::string_view data);
// By Content-Encoding: "br", "gzip", or "" for none.
std::optional<std::string> Decode(std::string_view coding, std::string_view data);

}  // namespace decompress
