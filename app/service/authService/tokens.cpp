#include <boost/json/serialize.hpp>
#include <chrono>

#include "app/db/db.hpp"
#include "app/service/authService/authService.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/crypto/crypto.hpp"
#include "lib/jwt/jwt.hpp"

namespace authService {
namespace {

using responseErrors::ErrInvalidToken;
using responseErrors::ErrTokenExpired;

constexpr std::string_view kHeader = R"({"alg":"HS256","typ":"JWT"})";

int64_t UnixSeconds(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

sql::Time After(int64_t seconds) { return sql::Now() + std::chrono::seconds(seconds); }

// A text claim; false when present with another type.
bool Text(const boost::json::object& o, std::string_view key, std::string& out) {
  const boost::json::value* v = o.if_contains(key);
  if (!v || v->is_null()) return true;
  if (!v->is_string()) return false;
  out = std::string(v->as_string());
  return true;
}

// A numeric date in seconds (fractions allowed); false when present with another type.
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
  return true;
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
  if (const boost::json::value* aud = o.if_contains("aud"); aud && aud->is_string()) {
    claims.Audience = std::string(aud->as_string());
  }
  if (exp) claims.ExpiresAt = static_cast<int64_t>(*exp);
  if (nbf) claims.NotBefore = static_cast<int64_t>(*nbf);
  if (iat) claims.IssuedAt = static_cast<int64_t>(*iat);
  return claims;
}

}  // namespace

const errors::Error ErrSecretNotSet = errors::New("AUTH_JWT_SECRET is not set");

std::string hashToken(std::string_view raw) { return crypto::Sha256Hex(raw); }

errors::Status AuthService::requireSecret() const {
  if (config_.JWTSecret.empty()) return errors::Fail(ErrSecretNotSet);
  return {};
}

errors::Result<std::string> AuthService::generateAccessToken(const model::Customer& c) const {
  if (auto ok = requireSecret(); !ok) return errors::Fail(ok.error());
  const auto now = std::chrono::system_clock::now();
  const int64_t iat = UnixSeconds(now);
  const int64_t exp = UnixSeconds(now + std::chrono::seconds(config_.JWTExpiration));
  boost::json::object payload;
  payload["user_id"] = c.ID;
  payload["email"] = c.Email;
  payload["username"] = c.Email;
  payload["customer_role"] = c.Role;
  payload["first_name"] = c.FirstName;
  payload["last_name"] = c.LastName;
  payload["exp"] = exp;
  payload["iat"] = iat;
  return jwt::SignHS256(kHeader, boost::json::serialize(payload), config_.JWTSecret);
}

errors::Result<JWTClaims> AuthService::ValidateToken(std::string_view token) const {
  if (config_.JWTSecret.empty()) return errors::Fail(ErrInvalidToken);
  auto verified = jwt::VerifyHMAC(token, config_.JWTSecret);
  if (!verified) return errors::Fail(ErrInvalidToken);
  std::optional<double> exp, nbf;
  auto claims = ReadClaims(verified->payload, exp, nbf);
  if (!claims) return errors::Fail(ErrInvalidToken);
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  if (exp && !(now < *exp)) return errors::Fail(ErrTokenExpired);
  if (nbf && *nbf > now) return errors::Fail(ErrInvalidToken);
  return std::move(*claims);
}

errors::Result<std::string> AuthService::createRefreshToken(uint64_t customerID) const {
  auto raw = crypto::RandomHex(32);
  if (!raw) return errors::Fail(raw.error());
  model::RefreshToken row{.CustomerID = customerID,
                          .TokenHash = hashToken(*raw),
                          .ExpiresAt = After(config_.RefreshExpiration)};
  if (auto stored = refresh_tokens_.Create(row); !stored) {
    return errors::Fail(errors::Wrap("failed to store refresh token", stored.error()));
  }
  return raw;
}

errors::Result<Session> AuthService::issueSession(const model::Customer& customer) const {
  auto access = generateAccessToken(customer);
  if (!access) return errors::Fail(errors::Wrap("failed to generate access token", access.error()));
  auto refresh = createRefreshToken(customer.ID);
  if (!refresh) {
    return errors::Fail(errors::Wrap("failed to create refresh token", refresh.error()));
  }
  return Session{.Response = model::AuthResponse{.AccessToken = std::move(*access),
                                                 .TokenType = "Bearer",
                                                 .ExpiresIn = config_.JWTExpiration,
                                                 .User = customer.ToSession()},
                 .RefreshToken = std::move(*refresh)};
}

errors::Result<Session> AuthService::RefreshToken(std::string_view raw,
                                                  std::string_view client) const {
  if (auto ok = requireSecret(); !ok) return errors::Fail(ok.error());
  if (auto admitted = throttle_.AdmitClient(client); !admitted) {
    return errors::Fail(admitted.error());
  }
  auto session = refreshToken(raw);
  // Only refusals count: an office behind one address renews its sessions without limit.
  if (!session && RefusedGuess(session.error())) throttle_.ClientFailed(client);
  return session;
}

errors::Result<Session> AuthService::refreshToken(std::string_view raw) const {
  auto row = refresh_tokens_.FindByHash(hashToken(raw));
  if (!row) return errors::Fail(db::LookupError(row.error(), ErrInvalidToken));
  if (row->ExpiresAt < std::chrono::system_clock::now()) {
    (void)refresh_tokens_.DeleteByID(row->ID);
    return errors::Fail(ErrTokenExpired);
  }
  auto customer = customers_.FindByID(row->CustomerID);
  if (!customer) return errors::Fail(responseErrors::ErrUserNotFound);
  if (!customer->IsActive) return errors::Fail(responseErrors::ErrUserInactive);
  if (!customer->EmailVerified) return errors::Fail(responseErrors::ErrEmailNotVerified);
  // The deletion decides between concurrent exchanges of one token: only the request that
  // removed the row goes on to a new session.
  auto removed = refresh_tokens_.DeleteByID(row->ID);
  if (!removed) return errors::Fail(db::DatabaseError(removed.error()));
  if (*removed != 1) return errors::Fail(ErrInvalidToken);
  return issueSession(*customer);
}

void AuthService::RevokeRefreshToken(std::string_view raw) const {
  if (raw.empty()) return;
  (void)refresh_tokens_.DeleteByHash(hashToken(raw));
}

void AuthService::RevokeAllRefreshTokens(uint64_t customerID) const {
  (void)refresh_tokens_.DeleteByCustomer(customerID);
}

}  // namespace authService
