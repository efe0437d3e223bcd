/*
 * Percent-encodes text byte by byte for URLs and form bodies. Escape and FormEncode share Append
 * and differ in how a blank is written: "%20" or "+".
 */
#include <string>
#include <string_view>

#include "lib/httpclient/httpclient.hpp"

namespace httpclient {
namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void Append(std::string& out, std::string_view text, bool space_as_plus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    // Unsigned, so that the shift below yields a table index from 0 to 15 for bytes above 0x7F
    // too: 0xC3 becomes "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      out.push_back(ch);
    } else if (c == ' ' && space_as_plus) {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
}

}  // namespace

std::string Escape(std::string_view text) {
  std::string out;
  Append(out, text, false);
  return out;
}

std::string FormEncode(const std::vector<Field>& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    // After the first field out holds at least "=", so this test works even for an empty name.
    if (!out.empty()) out.push_back('&');
    Append(out, name, true);
    out.push_back('=');
    Append(out, value, true);
  }
  return out;
}

}  // namespace httpclient
