// The .env reader: whatever the text, parsing ends with entries or an error naming a line, and
// every name it accepts is a valid variable name.

#include "lib/dotenv/dotenv.hpp"

#include <string>

#include "fuzz/input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto entries = dotenv::Parse(text);
  if (!entries) {
    FUZZ_CHECK(entries.error().What().starts_with("line "));
    return 0;
  }
  for (const auto& e : *entries) {
    FUZZ_CHECK(!e.name.empty());
    FUZZ_CHECK(e.name.front() < '0' || e.name.front() > '9');
    for (char ch : e.name) {
      FUZZ_CHECK((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                 ch == '_');
    }
  }
  return 0;
}
