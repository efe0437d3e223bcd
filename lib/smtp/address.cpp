#include <algorithm>

#include "lib/smtp/smtp.hpp"

namespace smtp {

bool IsPlainAddress(std::string_view address) noexcept {
  if (address.empty() || address.size() > kMaxAddressLength) return false;
  const size_t at = address.find('@');
  if (at == 0 || at == std::string_view::npos || at + 1 == address.size() ||
      address.find('@', at + 1) != std::string_view::npos) {
    return false;
  }
  // Angle brackets end the envelope's path and a blank starts its parameters; control
  // characters (NUL, CR, LF among them) end or corrupt the command line.
  return std::ranges::none_of(address, [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c <= 0x20 || c == 0x7f || c == '<' || c == '>';
  });
}

}  // namespace smtp
