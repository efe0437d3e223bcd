#pragma once
// The check of an access token, apart from the service so that it can be fuzzed alone: the
// compact form, the HMAC signature under the secret, the claims' types, the time claims and the
// session id.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/errors/errors.hpp"

namespace authService {

// The payload of an access token. The registered claims other than exp and iat are never set.
struct JWTClaims {
  uint64_t UserID = 0;
  std::string Email;
  std::string Username;
  std::string CustomerRole;
  std::string FirstName;
  std::string LastName;
  std::optional<int64_t> ExpiresAt;
  std::optional<int64_t> IssuedAt;
  std::optional<int64_t> NotBefore;
  std::string Issuer;
  std::string Subject;
  std::string Audience;
  std::string ID;
  uint64_t SessionID = 0;  // "sid": the session the token belongs to; every token has one
};

// The claims of a valid token at `now` (seconds since 1970); ErrTokenExpired for an expired one
// whose signature holds, ErrInvalidToken for every other failure, an empty secret and a token
// without a positive "sid" included.
errors::Result<JWTClaims> CheckAccessToken(std::string_view token, std::string_view secret,
                                           double now);

}  // namespace authService
