#include "app/service/authService/access_token.hpp"

#include <boost/json/object.hpp>
#include <cmath>
#include <limits>

#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/jwt/jwt.hpp"

namespace authService {
namespace {

using responseErrors::ErrInvalidToken;
using responseErrors::ErrTokenExpired;

// A date's whole seconds; dates beyond the 64-bit range (1e300) are held at its ends rather than
// converted, which would be undefined.
int64_t WholeSeconds(double seconds) {
  constexpr double kLimit = 9.2e18;
  if (seconds >= kLimit) return std::numeric_limits<int64_t>::max();
  if (seconds <= -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(seconds);
}

// A text claim; false when present with another type.
bool Text(const boost::json::object& o, std::string_view key, std::string& out) {
  const boost::json::value* v = o.if_contains(key);
  if (!v || v->is_null()) return true;
  if (!v->is_string()) return false;
  out = std::string(v->as_string());
  return true;
}

// A numeric date in seconds (fractions allowed); false when present with another type or not
// finite.
bool Date(const boost::json::object& o, std::string_view key, std::optional<double>& out) {
  const boost::json::value* v = o.if_contains(key);
  if (!v || v->is_null()) return true;
  if (v->is_int64()) {
    out = static_cast<double>(v->as_int64());
  } else if (v->is_uint64()) {
    out = static_cast<double>(v->as_uint64());
  } else if (v->is_double()) {
    out = v->as_double();
  } else {
    return false;
  }
  // The JSON reader makes 0e400 not a number and 1e400 infinite: neither is a date.
  return std::isfinite(*out);
}

// The session id: a positive integer.
bool SessionID(const boost::json::object& o, uint64_t& out) {
  const boost::json::value* v = o.if_contains("sid");
  if (v == nullptr) return false;
  if (v->is_uint64()) {
    out = v->as_uint64();
  } else if (v->is_int64() && v->as_int64() > 0) {
    out = static_cast<uint64_t>(v->as_int64());
  } else {
    return false;
  }
  return out > 0;
}

std::optional<JWTClaims> ReadClaims(const boost::json::object& o, std::optional<double>& exp,
                                    std::optional<double>& nbf) {
  JWTClaims claims;
  if (const boost::json::value* id = o.if_contains("user_id"); id && !id->is_null()) {
    if (id->is_uint64()) {
      claims.UserID = id->as_uint64();
    } else if (id->is_int64() && id->as_int64() >= 0) {
      claims.UserID = static_cast<uint64_t>(id->as_int64());
    } else {
      return std::nullopt;
    }
  }
  std::optional<double> iat;
  if (!Text(o, "email", claims.Email) || !Text(o, "username", claims.Username) ||
      !Text(o, "customer_role", claims.CustomerRole) || !Text(o, "first_name", claims.FirstName) ||
      !Text(o, "last_name", claims.LastName) || !Text(o, "iss", claims.Issuer) ||
      !Text(o, "sub", claims.Subject) || !Text(o, "jti", claims.ID) || !Date(o, "exp", exp) ||
      !Date(o, "nbf", nbf) || !Date(o, "iat", iat)) {
    return std::nullopt;
  }
  // Tokens issued before sessions existed carry none and can no longer be revoked: refused.
  if (!SessionID(o, claims.SessionID)) return std::nullopt;
  if (const boost::json::value* aud = o.if_contains("aud"); aud && aud->is_string()) {
    claims.Audience = std::string(aud->as_string());
  }
  if (exp) claims.ExpiresAt = WholeSeconds(*exp);
  if (nbf) claims.NotBefore = WholeSeconds(*nbf);
  if (iat) claims.IssuedAt = WholeSeconds(*iat);
  return claims;
}

}  // namespace

errors::Result<JWTClaims> CheckAccessToken(std::string_view token, std::string_view secret,
                                           double now) {
  if (secret.empty()) return errors::Fail(ErrInvalidToken);
  auto verified = jwt::VerifyHMAC(token, secret);
  if (!verified) return errors::Fail(ErrInvalidToken);
  std::optional<double> exp, nbf;
  auto claims = ReadClaims(verified->payload, exp, nbf);
  if (!claims) return errors::Fail(ErrInvalidToken);
  if (exp && !(now < *exp)) return errors::Fail(ErrTokenExpired);
  if (nbf && *nbf > now) return errors::Fail(ErrInvalidToken);
  return std::move(*claims);
}

}  // namespace authService
