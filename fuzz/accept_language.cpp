// The language step's parsers: Accept-Language reduced to a primary tag, and language ids.

#include <string>

#include "app/delivery/middleware/language.hpp"
#include "fuzz/input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string tag = middleware::parseAcceptLanguage(text);
  FUZZ_CHECK(tag.size() <= text.size());
  FUZZ_CHECK(tag.find_first_of(",;-") == std::string::npos);
  for (char ch : tag) FUZZ_CHECK(ch < 'A' || ch > 'Z');
  if (!tag.empty()) FUZZ_CHECK(tag.front() != ' ' && tag.front() != '\t');

  if (const auto id = middleware::parseLangID(text)) {
    // Digits only, so the text is the number (leading zeros aside).
    FUZZ_CHECK(!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos);
    std::string_view digits = text.substr(std::min(text.find_first_not_of('0'), text.size()));
    FUZZ_CHECK(std::string(digits.empty() ? "0" : digits) == std::to_string(*id));
  }
  return 0;
}
