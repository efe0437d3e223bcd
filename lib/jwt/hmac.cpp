/*
 * Builds and checks three-segment tokens signed with an HMAC. SignHMAC encodes header and payload,
 * signs that text and appends the signature. VerifyHMAC takes the token apart, picks the hash from
 * the header's alg and recomputes the signature over the same text. Both go through Hmac, and a
 * decoded header or payload reaches the caller only after the signatures match.
 */
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <boost/json/parse.hpp>

#include "lib/jwt/jwt.hpp"

namespace jwt {
namespace {

const EVP_MD* Digest(Alg alg) {
  switch (alg) {
    case Alg::kHS256: return EVP_sha256();
    case Alg::kHS384: return EVP_sha384();
    case Alg::kHS512: return EVP_sha512();
  }
  return EVP_sha256();
}

// Algorithm names registered for JWS (RFC 7518 section 3.1 and RFC 8037): known, but only the
// HMAC ones are accepted here.
constexpr std::array<std::string_view, 14> kOtherKnown = {
    "none",  "RS256", "RS384", "RS512", "ES256",  "ES384", "ES512",
    "PS256", "PS384", "PS512", "EdDSA", "ES256K", "HS1",   "RS1"};

std::optional<boost::json::object> ParseObject(std::string_view segment) {
  auto text = Base64UrlDecode(segment);
  if (!text) return std::nullopt;
  // With an error code, bad JSON is reported through ec instead of an exception, so a broken token
  // ends as an ordinary Malformed error.
  boost::system::error_code ec;
  boost::json::value value = boost::json::parse(*text, ec);
  if (ec || !value.is_object()) return std::nullopt;
  return std::move(value.as_object());
}

errors::Error Malformed(std::string_view why) {
  return errors::Error(std::string("token is malformed: ") + std::string(why), ErrMalformed);
}

}  // namespace

const errors::Error ErrMalformed = errors::New("token is malformed");
const errors::Error ErrUnexpectedMethod = errors::New("unexpected signing method");
const errors::Error ErrSignatureInvalid = errors::New("signature is invalid");

std::string_view AlgName(Alg alg) {
  switch (alg) {
    case Alg::kHS256: return "HS256";
    case Alg::kHS384: return "HS384";
    case Alg::kHS512: return "HS512";
  }
  return "HS256";
}

std::string Hmac(Alg alg, std::string_view key, std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  // HMAC stores the digest's real length here, 32 bytes for HS256, and the result is cut to it.
  unsigned int size = 0;
  // An empty key is passed as a valid pointer: HMAC treats a null key as "reuse the last one".
  static const unsigned char kEmpty = 0;
  const void* key_bytes = key.empty() ? static_cast<const void*>(&kEmpty) : key.data();
  HMAC(Digest(alg), key_bytes, static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac.data(), &size);
  return std::string(reinterpret_cast<const char*>(mac.data()), size);
}

// The alg argument is not compared with header_json. The caller must write the matching "alg"
// there, because VerifyHMAC chooses its hash from the header.
std::string SignHMAC(Alg alg, std::string_view header_json, std::string_view payload_json,
                     std::string_view secret) {
  std::string token = Base64UrlEncode(header_json);
  token.push_back('.');
  token += Base64UrlEncode(payload_json);
  // The signature covers the encoded text "header.payload", without the second dot.
  const std::string signature = Hmac(alg, secret, token);
  token.push_back('.');
  token += Base64UrlEncode(signature);
  return token;
}

errors::Result<Verified> VerifyHMAC(std::string_view token, std::string_view secret) {
  const size_t first = token.find('.');
  // Without a first dot npos is passed on, since npos + 1 would wrap to 0 and restart the search.
  // In "a.b.c" the dots are at 1 and 3, so the payload is 3 - 1 - 1 = 1 character long.
  const size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return errors::Fail(Malformed("token contains an invalid number of segments"));
  }
  auto header = ParseObject(token.substr(0, first));
  if (!header) return errors::Fail(Malformed("could not decode the header"));
  auto payload = ParseObject(token.substr(first + 1, second - first - 1));
  if (!payload) return errors::Fail(Malformed("could not decode the payload"));
  auto signature = Base64UrlDecode(token.substr(second + 1));
  if (!signature) return errors::Fail(Malformed("could not decode the signature"));

  const boost::json::value* alg_value = header->if_contains("alg");
  // A missing or non-string alg becomes an empty name, which matches no list and ends as a
  // malformed token.
  const std::string_view alg_name =
      alg_value && alg_value->is_string() ? std::string_view(alg_value->as_string()) : "";
  std::optional<Alg> alg;
  for (Alg candidate : {Alg::kHS256, Alg::kHS384, Alg::kHS512}) {
    if (alg_name == AlgName(candidate)) alg = candidate;
  }
  if (!alg) {
    // The two errors differ by name: "RS256" is known and gives ErrUnexpectedMethod, while an
    // unregistered word gives ErrMalformed. The comparison is case-sensitive, so "hs256" counts as
    // unregistered.
    bool known = false;
    for (std::string_view name : kOtherKnown) known = known || alg_name == name;
    if (!known) return errors::Fail(Malformed("signing method (alg) is unavailable"));
    return errors::Fail(
        errors::Error("unexpected signing method: " + std::string(alg_name), ErrUnexpectedMethod));
  }

  // Uses the text as received; encoding the parsed JSON again could change blanks or member order
  // and break valid signatures.
  const std::string expected = Hmac(*alg, secret, token.substr(0, second));
  // CRYPTO_memcmp reads the same number of bytes from both sides, so the lengths must be equal
  // first. This also refuses an empty signature segment.
  if (signature->size() != expected.size() ||
      CRYPTO_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
    return errors::Fail(ErrSignatureInvalid);
  }
  return Verified{*alg, std::move(*header), std::move(*payload)};
}

}  // namespace jwt
