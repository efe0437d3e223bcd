/*
 * Spells an object id in hexadecimal, high half first, so byte 0x0a gives "0a".
 */
#include "lib/git/oid.hpp"

namespace git {

std::string Oid::Hex() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(kSize * 2);
  for (unsigned char byte : bytes_) {
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0f]);
  }
  return out;
}

}  // namespace git
