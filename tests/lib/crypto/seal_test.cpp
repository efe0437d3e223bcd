#include "lib/crypto/seal.hpp"

#include <gtest/gtest.h>

namespace {

const std::string kKey(32, 'k');

TEST(Seal, OpensWithItsKeyOnlyAndNeverShowsThePlaintext) {
  const std::string text = "https://front.test/en/reset-password?token=abc";
  auto sealed = crypto::Seal(kKey, text);
  ASSERT_TRUE(sealed);
  EXPECT_EQ(sealed->find("token=abc"), std::string::npos);
  auto again = crypto::Seal(kKey, text);
  ASSERT_TRUE(again);
  EXPECT_NE(*sealed, *again);  // a fresh nonce each time
  auto opened = crypto::Open(kKey, *sealed);
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, text);

  EXPECT_FALSE(crypto::Open(std::string(32, 'x'), *sealed));
  std::string altered = *sealed;
  altered[altered.size() / 2] ^= 1;
  EXPECT_FALSE(crypto::Open(kKey, altered));
  EXPECT_FALSE(crypto::Open(kKey, sealed->substr(0, 10)));
  EXPECT_FALSE(crypto::Seal("short", text));
}

TEST(Seal, KeyFromHex) {
  auto key = crypto::SealKeyFromHex(std::string(64, 'a'));
  ASSERT_TRUE(key);
  EXPECT_EQ(*key, std::string(32, '\xaa'));
  EXPECT_FALSE(crypto::SealKeyFromHex(std::string(63, 'a')));
  EXPECT_FALSE(crypto::SealKeyFromHex(std::string(64, 'g')));
  EXPECT_FALSE(crypto::SealKeyFromHex(""));
}

}  // namespace
