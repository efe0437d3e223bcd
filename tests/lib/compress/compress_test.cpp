/*
 * Compresses empty, one-byte, repetitive and binary inputs with both codings, then decompresses
 * them to prove nothing is lost.
 */
#include "lib/compress/compress.hpp"

#include <gtest/gtest.h>

#include "tests/support/decompress/decompress.hpp"

namespace {

TEST(Compress, BothCodingsGiveBackTheInputAndShrinkText) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "{\"key_" + std::to_string(i) + "\":\"Some text\"},";
  std::string bytes;
  // The largest product, 69999 * 7919 = 554322081, still fits in a 32-bit int; the remainders
  // cover byte values 0 to 250, NUL included.
  for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>((i * 7919) % 251));
  for (const std::string& input : {std::string(), std::string("x"), text, bytes}) {
    const std::string br = compression::Brotli(input);
    const std::string gz = compression::Gzip(input);
    EXPECT_EQ(decompress::Brotli(br), input);
    EXPECT_EQ(decompress::Gzip(gz), input);
    EXPECT_EQ(compression::Gzip(input), gz);  // no time stamp: the same bytes every time
  }
  EXPECT_LT(compression::Brotli(text).size(), text.size() / 10);
  EXPECT_LT(compression::Gzip(text).size(), text.size() / 5);
}

}  // namespace
