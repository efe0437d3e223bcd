/*
 * Wraps the kernel's random source and OpenSSL's SHA-256 and constant-time comparison, with binary
 * results passed through Hex where text is wanted.
 */
#include "lib/crypto/crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace crypto {

errors::Result<std::string> RandomBytes(size_t n) {
  std::string out(n, '\0');
  size_t filled = 0;
  while (filled < n) {
    // getrandom may return fewer bytes than asked for or be interrupted by a signal, so the loop
    // continues from what is already filled.
    const ssize_t got = getrandom(out.data() + filled, n - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errors::Fail(errors::Errorf("random source: {}", std::strerror(errno)));
    }
    filled += static_cast<size_t>(got);
  }
  return out;
}

errors::Result<std::string> RandomHex(size_t n) {
  auto random = RandomBytes(n);
  if (!random) return errors::Fail(random.error());
  return Hex(*random);
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned, so that a byte of 0x80 or more cannot give a negative index. 0xAF becomes "af": 0xAF
  // >> 4 is 10 and 0xAF & 15 is 15.
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

std::string Sha256Hex(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return Hex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) noexcept {
  // Different lengths return at once, which also keeps CRYPTO_memcmp from reading past the shorter
  // text.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace crypto
