#pragma once
// Small cryptographic helpers: the operating system's random source, SHA-256 and lowercase hex.

#include <string>
#include <string_view>

#include "lib/errors/errors.hpp"

namespace crypto {

// n bytes from the kernel's cryptographically secure source (getrandom).
errors::Result<std::string> RandomBytes(size_t n);
// n random bytes as 2n lowercase hexadecimal characters: an opaque token.
errors::Result<std::string> RandomHex(size_t n);
// Lowercase hexadecimal of the bytes.
std::string Hex(std::string_view bytes);
// SHA-256 of the text as 64 lowercase hexadecimal characters.
std::string Sha256Hex(std::string_view text);
// True when the two texts are equal, in time that depends on their length only.
bool ConstantTimeEqual(std::string_view a, std::string_view b) noexcept;

}  // namespace crypto
