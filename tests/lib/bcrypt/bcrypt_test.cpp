/*
 * Exercises password hashing and checking with real bcrypt strings. Hash yields a result that
 * holds either the encoded hash or an error, while Check answers a plain bool and turns malformed
 * stored text into false.
 */
#include "lib/bcrypt/bcrypt.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Bcrypt, NewHashesAreCost10In2aFormAndCheck) {
  auto hash = bcrypt::Hash("Password123", 10);
  ASSERT_TRUE(hash.has_value()) << hash.error().What();
  // Seven characters of prefix and cost, 22 of salt and 31 of digest make 60.
  EXPECT_EQ(hash->size(), 60u);
  EXPECT_TRUE(hash->starts_with("$2a$10$")) << *hash;
  const uint64_t before = bcrypt::ChecksRun();
  EXPECT_TRUE(bcrypt::Check("Password123", *hash));
  EXPECT_FALSE(bcrypt::Check("Password124", *hash));
  EXPECT_FALSE(bcrypt::Check("Password123", "not a hash"));  // nothing to compute
  // Comparing a difference keeps checks made earlier in the process out of the count; the
  // malformed hash adds nothing to it.
  EXPECT_EQ(bcrypt::ChecksRun() - before, 2u);
  EXPECT_NE(*bcrypt::Hash("Password123", 4), *bcrypt::Hash("Password123", 4));  // fresh salt
}

TEST(Bcrypt, HashesOfTheThreePrefixesVerify) {
  // The OpenBSD test vector, and the same password hashed by other implementations' prefixes.
  EXPECT_TRUE(bcrypt::Check("U*U", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"));
  EXPECT_TRUE(bcrypt::Check("U*U", "$2b$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"));
  EXPECT_TRUE(bcrypt::Check("U*U", "$2y$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"));
  EXPECT_FALSE(
      bcrypt::Check("U*V", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"));
}

TEST(Bcrypt, NothingIsTruncatedSilently) {
  const std::string long72(72, 'a');
  auto hash = bcrypt::Hash(long72, 4);
  ASSERT_TRUE(hash.has_value());
  EXPECT_TRUE(bcrypt::Check(long72, *hash));
  // bcrypt itself would see only the first 72 bytes and match.
  EXPECT_FALSE(bcrypt::Check(long72 + "b", *hash));
  EXPECT_FALSE(bcrypt::Hash(long72 + "b", 4).has_value());
  // The explicit length keeps the bytes after the NUL; without it the string would end at "abc"
  // and Hash would accept it.
  const std::string with_nul("abc\0def", 7);
  EXPECT_FALSE(bcrypt::Hash(with_nul, 4).has_value());
  auto abc = bcrypt::Hash("abc", 4);
  EXPECT_FALSE(bcrypt::Check(with_nul, *abc));
}

TEST(Bcrypt, InvalidStoredHashesNeverMatch) {
  const std::string good = "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW";
  // Each entry breaks one rule: empty, a marker, an unknown prefix letter, 59 characters instead
  // of 60, another scheme's prefix at full length, and the password itself.
  for (std::string bad : {std::string(), std::string("*0"), "$2x" + good.substr(3),
                          good.substr(0, 59), "$1$abc$" + good.substr(7), std::string("U*U")}) {
    EXPECT_FALSE(bcrypt::Check("U*U", bad)) << bad;
  }
  // Bcrypt's cost is a power-of-two exponent that ends at 31, so 99 is refused.
  EXPECT_FALSE(bcrypt::Hash("x", 99).has_value());
}

}  // namespace
