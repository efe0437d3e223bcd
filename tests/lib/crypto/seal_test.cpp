/*
 * Seals texts under a 32-byte key and opens them again, checking that a wrong key, a changed byte
 * or a cut record gives an error result instead of text. Keys can also be read from 64 hex digits.
 */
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
  // Flipping one bit in the middle keeps the length right, so the refusal has to come from
  // authentication.
  altered[altered.size() / 2] ^= 1;
  EXPECT_FALSE(crypto::Open(kKey, altered));
  EXPECT_FALSE(crypto::Open(kKey, sealed->substr(0, 10)));
  EXPECT_FALSE(crypto::Seal("short", text));
}

// Shorter than nonce and tag: refused as not openable, at every length.
TEST(Seal, ShortRecordsAreRefusedNotThrown) {
  auto empty = crypto::Seal(kKey, "");
  ASSERT_TRUE(empty);
  // An empty text leaves just the nonce and tag, so 28 bytes is the shortest record that can open.
  ASSERT_EQ(empty->size(), 28u);
  auto opened = crypto::Open(kKey, *empty);
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, "");
  for (size_t n = 0; n < empty->size(); ++n) {
    // Starts out as a success, so a call that threw or assigned nothing could not pass for a
    // refusal below.
    errors::Result<std::string> refused = std::string();
    EXPECT_NO_THROW(refused = crypto::Open(kKey, empty->substr(0, n))) << n;
    ASSERT_FALSE(refused) << n;
    EXPECT_TRUE(errors::Is(refused.error(), crypto::ErrSealOpen)) << n;
  }
}

TEST(Seal, KeyFromHex) {
  auto key = crypto::SealKeyFromHex(std::string(64, 'a'));
  ASSERT_TRUE(key);
  EXPECT_EQ(*key, std::string(32, '\xaa'));
  EXPECT_FALSE(crypto::SealKeyFromHex(std::string(63, 'a')));
  // The length is right here, but 'g' is not a hex digit.
  EXPECT_FALSE(crypto::SealKeyFromHex(std::string(64, 'g')));
  EXPECT_FALSE(crypto::SealKeyFromHex(""));
}

}  // namespace
