/*
 * Checks hashing and hex encoding against fixed answers, and random bytes and comparison by their
 * properties.
 */
#include "lib/crypto/crypto.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Crypto, Sha256HexOfKnownTexts) {
  EXPECT_EQ(crypto::Sha256Hex(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(crypto::Sha256Hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The length 3 is needed because the first byte is NUL; 0xff shows that a high byte still gives
  // exactly two digits.
  EXPECT_EQ(crypto::Hex(std::string("\x00\xff\x10", 3)), "00ff10");
}

TEST(Crypto, RandomBytesAreFreshEachTime) {
  auto a = crypto::RandomBytes(32);
  auto b = crypto::RandomBytes(32);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 32u);
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(crypto::ConstantTimeEqual(*a, *a));
  EXPECT_FALSE(crypto::ConstantTimeEqual(*a, *b));
  EXPECT_FALSE(crypto::ConstantTimeEqual("ab", "abc"));
}

}  // namespace
