#include <boost/json/serialize.hpp>
#include <chrono>

#include "app/db/db.hpp"
#include "app/service/authService/authService.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/crypto/crypto.hpp"
#include "lib/jwt/jwt.hpp"
#include "lib/log/log.hpp"

namespace authService {
namespace {

using responseErrors::ErrInvalidToken;
using responseErrors::ErrTokenExpired;
using responseErrors::ErrTokenRenewed;

constexpr std::string_view kHeader = R"({"alg":"HS256","typ":"JWT"})";

int64_t UnixSeconds(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

sql::Time After(int64_t seconds) { return sql::Now() + std::chrono::seconds(seconds); }

}  // namespace

const errors::Error ErrSecretNotSet = errors::New("AUTH_JWT_SECRET is not set");

// The hash is unsalted, so the same raw token gives the same text each time and a row can be found
// by equality. Changing it would orphan the refresh and verification tokens already stored.
std::string hashToken(std::string_view raw) { return crypto::Sha256Hex(raw); }

errors::Status AuthService::requireSecret() const {
  if (config_.JWTSecret.empty()) return errors::Fail(ErrSecretNotSet);
  return {};
}

errors::Result<std::string> AuthService::generateAccessToken(const model::Customer& c,
                                                             uint64_t sessionID) const {
  if (auto ok = requireSecret(); !ok) return errors::Fail(ok.error());
  const auto now = std::chrono::system_clock::now();
  // Both times come from one clock reading and are cut to whole seconds, so their distance is
  // exactly JWTExpiration: at 1000.9 s with a lifetime of 900, iat is 1000 and exp is 1900.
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
  // Ties the access token to the session row whose id the refresh token also carries.
  payload["sid"] = sessionID;
  return jwt::SignHS256(kHeader, boost::json::serialize(payload), config_.JWTSecret);
}

errors::Result<JWTClaims> AuthService::ValidateToken(std::string_view token) const {
  // Keeps the fraction of the second, while the exp and iat claims written above are whole
  // seconds.
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  return CheckAccessToken(token, config_.JWTSecret, now);
}

errors::Result<std::string> AuthService::createRefreshToken(uint64_t customerID,
                                                            uint64_t sessionID) const {
  auto raw = crypto::RandomHex(32);
  if (!raw) return errors::Fail(raw.error());
  // The row gets the hash and the caller gets the raw value, which cannot be recovered from the
  // table later.
  model::RefreshToken row{.CustomerID = customerID,
                          .TokenHash = hashToken(*raw),
                          .ExpiresAt = After(config_.RefreshExpiration),
                          .SessionID = sessionID};
  if (auto stored = refresh_tokens_.Create(row); !stored) {
    return errors::Fail(errors::Wrap("failed to store refresh token", stored.error()));
  }
  return raw;
}

errors::Result<Session> AuthService::issueSession(const model::Customer& customer,
                                                  SessionOrigin origin) const {
  // The signing key is checked before the session row is written.
  if (auto ok = requireSecret(); !ok) {
    return errors::Fail(errors::Wrap("failed to generate access token", ok.error()));
  }
  const sql::Time now = sql::Now();
  const sql::Time expires = now + std::chrono::seconds(config_.RefreshExpiration);
  auto started = sessions_.Start(customer.ID, origin.userAgent, origin.client, now, expires);
  if (!started) return errors::Fail(errors::Wrap("failed to start session", started.error()));
  // The last sign-in is the start of the newest session, whichever way it began (a password,
  // Google, a verification link). Incidental: a failed write leaves the sign-in as it is.
  (void)customers_.Update(customer.ID, {{Column::LastLoginAt, now}});
  return issueInSession(customer, *started);
}

errors::Result<Session> AuthService::issueInSession(const model::Customer& customer,
                                                    uint64_t sessionID) const {
  // Signing comes first because it writes nothing: if it fails, no refresh token row is left
  // behind.
  auto access = generateAccessToken(customer, sessionID);
  if (!access) return errors::Fail(errors::Wrap("failed to generate access token", access.error()));
  auto refresh = createRefreshToken(customer.ID, sessionID);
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
                                                  SessionOrigin origin) const {
  if (auto ok = requireSecret(); !ok) return errors::Fail(ok.error());
  auto session = refreshToken(raw, origin);
  // Only refused tokens count, and only they are held back, on a counter of their own: an office
  // behind one address renews its sessions, and signs in, whatever one client there guessed.
  if (!session && RefusedGuess(session.error())) {
    auto counted = throttle_.RefreshFailed(origin.client);
    if (!counted && errors::Is(counted.error(), responseErrors::ErrTooManyRequests)) {
      return errors::Fail(counted.error());
    }
  }
  return session;
}

// Chooses the answer for a token that was already exchanged. With a grace of 10 s, a repeat after
// 4 s gets ErrTokenRenewed and changes nothing, while one after 11 s ends the session and gets
// ErrInvalidToken.
errors::Error AuthService::spentTokenShown(const model::RefreshToken& token) const {
  const auto since = std::chrono::system_clock::now() - *token.SpentAt;
  if (since <= config_.ReuseGrace) return ErrTokenRenewed;
  // Shown again after its successor was handed out: someone else holds a copy. The whole
  // session goes, the successor included, and only the request that ended it logs.
  auto ended = sessions_.End(token.SessionID);
  // End yields a result holding a flag: the first test is for a failed call, the second for
  // whether this call ended the session.
  if (ended && *ended) {
    logging::Printf(
        "Warning: a refresh token was used again after it had been exchanged; its session ended "
        "account_id={} session_id={}",
        token.CustomerID, token.SessionID);
  }
  return ErrInvalidToken;
}

errors::Result<Session> AuthService::refreshToken(std::string_view raw,
                                                  SessionOrigin origin) const {
  auto found = refresh_tokens_.FindByHash(hashToken(raw));
  if (!found) return errors::Fail(db::LookupError(found.error(), ErrInvalidToken));
  const model::RefreshToken& row = found->Token;
  const bool sessionless = row.SessionID == 0;
  // Told apart, so that the page can say why it signs in again; an ended session keeps its
  // tokens (refused here) until they expire.
  if (!sessionless && !found->SessionLive) return errors::Fail(responseErrors::ErrSessionEnded);
  if (row.SpentAt) return errors::Fail(spentTokenShown(row));
  if (row.ExpiresAt < std::chrono::system_clock::now()) {
    (void)refresh_tokens_.DeleteByID(row.ID);
    return errors::Fail(ErrTokenExpired);
  }
  auto customer = customers_.FindByID(row.CustomerID);
  if (!customer) return errors::Fail(responseErrors::ErrUserNotFound);
  if (!customer->IsActive) return errors::Fail(responseErrors::ErrUserInactive);
  if (!customer->EmailVerified) return errors::Fail(responseErrors::ErrEmailNotVerified);
  // Marking the token spent decides between concurrent exchanges of one token: only the request
  // that marked it goes on; the others lost a race just now, within any grace period.
  auto spent = refresh_tokens_.Spend(row.ID);
  if (!spent) return errors::Fail(db::DatabaseError(spent.error()));
  if (!*spent) return errors::Fail(ErrTokenRenewed);
  if (sessionless) return issueSession(*customer, origin);
  auto issued = issueInSession(*customer, row.SessionID);
  if (!issued) return issued;
  (void)sessions_.Refreshed(row.SessionID, After(config_.RefreshExpiration));
  return issued;
}

errors::Status AuthService::RevokeRefreshToken(std::string_view raw) const {
  if (raw.empty()) return {};
  auto found = refresh_tokens_.FindByHash(hashToken(raw));
  if (!found) {
    if (errors::Is(found.error(), sql::ErrRecordNotFound)) return {};
    return errors::Fail(responseErrors::Unavailable(found.error()));
  }
  if (found->Token.SessionID != 0) {
    if (auto ended = sessions_.End(found->Token.SessionID); !ended) {
      return errors::Fail(responseErrors::Unavailable(ended.error()));
    }
  } else if (auto gone = refresh_tokens_.DeleteByID(found->Token.ID); !gone) {
    return errors::Fail(responseErrors::Unavailable(gone.error()));
  }
  return {};
}

// Deleting by customer also reaches the tokens with session id 0, which ending the sessions would
// not touch.
void AuthService::RevokeAllRefreshTokens(uint64_t customerID) const {
  (void)sessions_.EndAll(customerID);
  (void)refresh_tokens_.DeleteByCustomer(customerID);
}

}  // namespace authService
