#pragma once
// Authenticated encryption of small records at rest: AES-256-GCM with a fresh random 96-bit nonce
// per record. A sealed record is nonce || ciphertext || 128-bit tag; opening it with another key,
// or after any byte changed, fails.

#include <string>
#include <string_view>

#include "lib/errors/errors.hpp"

namespace crypto {

inline constexpr size_t kSealKeySize = 32;

extern const errors::Error ErrSealKey;     // the key is not 32 bytes
extern const errors::Error ErrSealOpen;    // wrong key or altered record

// The 32-byte key from 64 hexadecimal characters; ErrSealKey otherwise.
errors::Result<std::string> SealKeyFromHex(std::string_view hex);

errors::Result<std::string> Seal(std::string_view key, std::string_view plaintext);
errors::Result<std::string> Open(std::string_view key, std::string_view sealed);

}  // namespace crypto
