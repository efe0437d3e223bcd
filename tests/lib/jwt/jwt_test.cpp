/*
 * Checks the token library from its text encoding up to its signatures. The HMAC tests sign with
 * SignHS256 or SignHMAC and hand the token, whole or altered, to VerifyHMAC, which yields the
 * algorithm and the parsed payload or an error whose kind is tested with errors::Is. For RS256 the
 * library signs and OpenSSL does the verifying, with a key pair generated in the test.
 */
#include "lib/jwt/jwt.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

namespace {

using jwt::Alg;

TEST(Base64Url, RoundTripsAndRefusesEveryOtherSpelling) {
  // Lengths 0 to 3 cover each remainder of a division by three, which decides how many characters
  // end the text. The last sample contains a zero byte, so its length is given; without it the
  // string would stop after two bytes.
  for (std::string bytes : {std::string(), std::string("f"), std::string("fo"), std::string("foo"),
                            std::string("\xff\xfe\x00\x3e\x3f", 5)}) {
    const std::string text = jwt::Base64UrlEncode(bytes);
    EXPECT_EQ(text.find_first_of("+/="), std::string::npos) << text;
    EXPECT_EQ(jwt::Base64UrlDecode(text), bytes) << text;
  }
  // The sixteen set and unset bits split into 62, 63 and, with two zero bits added, 60, which are
  // "-", "_" and "8". The first two are where this alphabet differs from the standard one.
  EXPECT_EQ(jwt::Base64UrlEncode("\xfb\xff"), "-_8");
  // Padding, the standard alphabet, blanks, a lone character and non-zero spare bits.
  for (std::string_view bad : {"Zm8=", "+/8", "Zm 8", "Z", "Zm9", "Zh"}) {
    // "Zm8" is the one accepted spelling of "fo". "Zm9" differs only in the two spare bits at its
    // end, and "Zh" differs from "Zg", the spelling of "f", only in its four spare bits. Refusing
    // them leaves one text for each byte string.
    EXPECT_FALSE(jwt::Base64UrlDecode(bad).has_value()) << bad;
  }
}

// RFC 7515, appendix A.1.
TEST(HMAC, MatchesThePublishedExample) {
  const std::string key = *jwt::Base64UrlDecode(
      "AyM1SysPpbyDfgZld3umj1qzKObwVMkoqQ-EstJQLr_T-1qS0gZH75aKtMN3Yj0iPS4hcgUuTwjAzZr1Z9CAow");
  // Header and payload are signed exactly as passed, line breaks and blanks included. Parsing and
  // rewriting the JSON first would change both segments and with them the signature.
  const std::string token = jwt::SignHS256("{\"typ\":\"JWT\",\r\n \"alg\":\"HS256\"}",
                                           "{\"iss\":\"joe\",\r\n \"exp\":1300819380,\r\n "
                                           "\"http://example.com/is_root\":true}",
                                           key);
  EXPECT_EQ(token,
            "eyJ0eXAiOiJKV1QiLA0KICJhbGciOiJIUzI1NiJ9."
            "eyJpc3MiOiJqb2UiLA0KICJleHAiOjEzMDA4MTkzODAsDQogImh0dHA6Ly9leGFtcGxlLmNvbS9pc19yb290Ij"
            "p0cnVlfQ."
            "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
  auto verified = jwt::VerifyHMAC(token, key);
  ASSERT_TRUE(verified.has_value()) << verified.error().What();
  EXPECT_EQ(verified->alg, Alg::kHS256);
  EXPECT_EQ(verified->payload.at("iss").as_string(), "joe");
}

// Joins the name in without escaping, so it suits plain names only. The refusal test also passes
// names that the verifier must turn down, such as "HS999".
std::string Header(std::string_view alg) {
  return std::string("{\"alg\":\"") + std::string(alg) + "\",\"typ\":\"JWT\"}";
}

TEST(HMAC, AcceptsTheWholeFamilyUnderOneSecret) {
  for (Alg alg : {Alg::kHS256, Alg::kHS384, Alg::kHS512}) {
    const std::string token =
        jwt::SignHMAC(alg, Header(jwt::AlgName(alg)), "{\"user_id\":7}", "s3cret");
    // The verifier is given only the token and the secret; it takes the hash from the token's own
    // header, which is why one call serves all three algorithms.
    auto verified = jwt::VerifyHMAC(token, "s3cret");
    ASSERT_TRUE(verified.has_value()) << jwt::AlgName(alg) << ": " << verified.error().What();
    EXPECT_EQ(verified->alg, alg);
    EXPECT_EQ(verified->payload.at("user_id").as_int64(), 7);
    EXPECT_TRUE(errors::Is(jwt::VerifyHMAC(token, "other").error(), jwt::ErrSignatureInvalid));
  }
}

TEST(HMAC, RefusesEveryOtherShape) {
  // The base token from which the altered ones are cut. Signing is deterministic, so the signature
  // over the same header, payload and key "k" is the same on each run.
  const std::string good = jwt::SignHS256(Header("HS256"), "{\"a\":1}", "k");
  const std::string head = good.substr(0, good.find('.'));
  const std::string body = jwt::Base64UrlEncode("{\"a\":1}");
  // An HS256 header whose signature was made with HS512: the header names the hash.
  const std::string resigned = head + "." + body + "." +
                               jwt::Base64UrlEncode(jwt::Hmac(Alg::kHS512, "k", head + "." + body));
  // Last character dropped (43 to 42: spare bits set, so not a canonical encoding), and a
  // signature cut to 31 bytes but encoded properly.
  ASSERT_EQ(good.size() - good.rfind('.') - 1, 43u);
  // The signature is decoded, cut and encoded afresh. 31 bytes are 248 bits and fill 42 characters
  // with four zero spare bits, so the text decodes and the refusal has to come from comparing
  // signatures.
  const std::string truncated =
      head + "." + body + "." +
      jwt::Base64UrlEncode(jwt::Base64UrlDecode(good.substr(good.rfind('.') + 1))->substr(0, 31));
  std::string flipped = good;
  flipped.back() = flipped.back() == 'A' ? 'B' : 'A';
  struct Case {
    std::string token;
    // Refers to one of the library's own error values, so a case is matched by kind and not by
    // wording.
    const errors::Error& want;
  };
  // The kinds follow from what is wrong. Bad structure, encoding or JSON is malformed, even where
  // the signature part is empty, so these faults are reported ahead of the signature. A missing,
  // unknown or wrongly cased algorithm name is malformed too. "none" and "RS256" are recognised
  // names outside the HMAC family and give ErrUnexpectedMethod; the RS256 token is refused
  // although its HMAC was made with the right key.
  const Case cases[] = {
      {"", jwt::ErrMalformed},
      {good.substr(0, good.rfind('.')), jwt::ErrMalformed},
      {good + ".x", jwt::ErrMalformed},
      {good.substr(0, good.size() - 1), jwt::ErrMalformed},
      {truncated, jwt::ErrSignatureInvalid},
      {flipped, jwt::ErrSignatureInvalid},
      {resigned, jwt::ErrSignatureInvalid},
      {jwt::Base64UrlEncode("not json") + "." + body + ".", jwt::ErrMalformed},
      {jwt::Base64UrlEncode("[1]") + "." + body + ".", jwt::ErrMalformed},
      {head + "." + jwt::Base64UrlEncode("7") + ".", jwt::ErrMalformed},
      {jwt::SignHS256("{\"typ\":\"JWT\"}", "{}", "k"), jwt::ErrMalformed},
      {jwt::SignHS256(Header("HS999"), "{}", "k"), jwt::ErrMalformed},
      {jwt::SignHS256(Header("hs256"), "{}", "k"), jwt::ErrMalformed},
      {jwt::Base64UrlEncode(Header("none")) + "." + body + ".", jwt::ErrUnexpectedMethod},
      {jwt::SignHS256(Header("RS256"), "{}", "k"), jwt::ErrUnexpectedMethod},
  };
  for (const Case& c : cases) {
    auto verified = jwt::VerifyHMAC(c.token, "k");
    ASSERT_FALSE(verified.has_value()) << c.token;
    EXPECT_TRUE(errors::Is(verified.error(), c.want)) << c.token << ": " << verified.error().What();
  }
  // Callers also see which algorithm was refused, since the name from the header follows the
  // general text.
  EXPECT_EQ(jwt::VerifyHMAC(jwt::SignHS256(Header("RS256"), "{}", "k"), "k").error().What(),
            "unexpected signing method: RS256");
}

TEST(RS256, SignatureVerifiesWithThePublicKey) {
  // The deleter is part of the pointer type, so the key is freed even when an ASSERT leaves the
  // test early.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), &EVP_PKEY_free);
  ASSERT_TRUE(key);
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  // With no cipher and no passphrase the key is written as unencrypted PEM, the form in which
  // SignRS256 takes it.
  ASSERT_EQ(PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr),
            1);
  char* data = nullptr;
  // The pointer leads into the BIO's own buffer, which has no closing zero byte. The string is
  // therefore built from pointer and length, and as a copy it does not depend on the BIO.
  const long size = BIO_get_mem_data(bio.get(), &data);
  const std::string pem(data, static_cast<size_t>(size));

  // The encoded header and payload joined by a dot. SignRS256 returns the signature part alone,
  // not a whole token.
  const std::string input = "eyJhbGciOiJSUzI1NiJ9.eyJpc3MiOiJhIn0";
  auto signature = jwt::SignRS256(input, pem);
  ASSERT_TRUE(signature.has_value()) << signature.error().What();
  const std::string raw = *jwt::Base64UrlDecode(*signature);
  // An RSA signature is as long as the modulus: 2048 bits are 256 bytes.
  EXPECT_EQ(raw.size(), 256u);

  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  ASSERT_EQ(EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()), 1);
  // Uses up the verification set up in ctx, so EVP_DigestVerifyInit has to run before each call.
  auto verify = [&](std::string_view message) {
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(raw.data()),
                            raw.size(), reinterpret_cast<const unsigned char*>(message.data()),
                            message.size());
  };
  EXPECT_EQ(verify(input), 1);
  ASSERT_EQ(EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()), 1);
  // OpenSSL reports a mismatch as 0 and other failures as other values, so anything but 1 counts
  // as a refusal.
  EXPECT_NE(verify(input + "x"), 1);

  EXPECT_FALSE(jwt::SignRS256(input, "not a key").has_value());
  // An RSA key is required: an elliptic-curve key is refused rather than used.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> ec(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> ec_bio(BIO_new(BIO_s_mem()), &BIO_free);
  PEM_write_bio_PrivateKey(ec_bio.get(), ec.get(), nullptr, nullptr, 0, nullptr, nullptr);
  // Points data at the second BIO's buffer; the RSA text was copied into pem earlier and is not
  // affected.
  const long ec_size = BIO_get_mem_data(ec_bio.get(), &data);
  EXPECT_FALSE(jwt::SignRS256(input, std::string(data, static_cast<size_t>(ec_size))).has_value());
}

}  // namespace
