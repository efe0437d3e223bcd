#pragma once
// A git object id (SHA-1), comparable and hashable so it can key sets and caches.

#include <array>
#include <compare>
#include <cstddef>
#include <cstring>
#include <string>

namespace git {

class Oid {
 public:
  static constexpr std::size_t kSize = 20;

  Oid() = default;
  explicit Oid(const unsigned char (&raw)[kSize]) { std::memcpy(bytes_.data(), raw, kSize); }

  const std::array<unsigned char, kSize>& Bytes() const noexcept { return bytes_; }
  // The 40-digit lower-case hexadecimal form.
  std::string Hex() const;

  auto operator<=>(const Oid&) const = default;

 private:
  std::array<unsigned char, kSize> bytes_{};
};

struct OidHash {
  std::size_t operator()(const Oid& oid) const noexcept {
    // The id is already a cryptographic hash: its leading bytes are well spread.
    std::size_t h;
    std::memcpy(&h, oid.Bytes().data(), sizeof h);
    return h;
  }
};

}  // namespace git
