#pragma once
// Compact JSON Web Signatures (RFC 7515) over OpenSSL: base64url, HMAC signing and verification
// of the HS family, and the RS256 signature of service-account assertions. It knows no claims:
// callers write and read the header and payload JSON themselves.

#include <boost/json/object.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "lib/errors/errors.hpp"

namespace jwt {

// Base64url without padding (RFC 4648 section 5).
std::string Base64UrlEncode(std::string_view bytes);
// Strict decoding: only the url-safe alphabet, no padding, no line breaks, and unused trailing
// bits zero, so every byte string has exactly one accepted encoding (a signature segment can
// not be altered without being refused).
std::optional<std::string> Base64UrlDecode(std::string_view text);

enum class Alg { kHS256, kHS384, kHS512 };

// The JWA name: "HS256", "HS384", "HS512".
std::string_view AlgName(Alg alg);

// The HMAC of data under key with the algorithm's hash.
std::string Hmac(Alg alg, std::string_view key, std::string_view data);

// header_json.payload_json as a compact token signed with the algorithm; the texts are encoded
// exactly as given, so their member order is the caller's.
std::string SignHMAC(Alg alg, std::string_view header_json, std::string_view payload_json,
                     std::string_view secret);
inline std::string SignHS256(std::string_view header_json, std::string_view payload_json,
                             std::string_view secret) {
  return SignHMAC(Alg::kHS256, header_json, payload_json, secret);
}

// A token whose signature checked out.
struct Verified {
  Alg alg;
  boost::json::object header;
  boost::json::object payload;
};

// Malformed token: not three segments, a segment that does not decode, a header or payload that
// is not a JSON object, or a header without a known "alg".
extern const errors::Error ErrMalformed;
// A known algorithm outside the HMAC family ("none", RS256, ...); the error's text is
// "unexpected signing method: <alg>".
extern const errors::Error ErrUnexpectedMethod;
// The signature does not match.
extern const errors::Error ErrSignatureInvalid;

// Splits and decodes the token, then accepts HS256, HS384 and HS512 under the one secret (the
// header's alg picks the hash) and checks the signature in constant time. Errors wrap one of the
// three values above.
errors::Result<Verified> VerifyHMAC(std::string_view token, std::string_view secret);

// The RSASSA-PKCS1-v1_5 signature with SHA-256 of signing_input under a PEM private key (PKCS#1
// or PKCS#8), as the base64url signature segment: the compact token is
// signing_input + "." + the result.
errors::Result<std::string> SignRS256(std::string_view signing_input,
                                      std::string_view pem_private_key);

}  // namespace jwt
