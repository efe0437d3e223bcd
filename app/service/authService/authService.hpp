#pragma once
// The account service: access and refresh tokens, sign-in, sign-up with e-mail verification,
// password reset and account reads. It holds no mutable state; everything lives in the database,
// so one instance serves every request at once. Operations that wait (database, bcrypt on the
// CPU pool) suspend the calling request coroutine, never its event loop.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/config/config.hpp"
#include "app/db/db.hpp"
#include "app/langs/langs_repo.hpp"
#include "app/model/customer.hpp"
#include "app/service/authService/access_token.hpp"
#include "app/service/authService/approvals.hpp"
#include "app/service/authService/customers.hpp"
#include "app/service/authService/sessions.hpp"
#include "app/service/authService/throttle.hpp"
#include "app/service/emailService/outbox.hpp"
#include "app/view/google_user_info.hpp"
#include "lib/errors/errors.hpp"
#include "lib/sql/sql.hpp"

namespace oauth2 {
class BearerClient;
struct Config;
}  // namespace oauth2

namespace authService {

// Where a session starts: the client's address and user agent, shown in the session list.
struct SessionOrigin {
  std::string_view client;
  std::string_view userAgent;
};

// An issued session: the reply body and the raw refresh token for the cookie.
struct Session {
  model::AuthResponse Response;
  std::string RefreshToken;
};

// A password-reset e-mail that is due: the account's address, the raw token, the language.
struct ResetMail {
  std::string To;
  std::string Token;
  std::string Lang;
  std::string Name;  // the person's, for the greeting
};

// Returned by every path that would sign or accept an access token while AUTH_JWT_SECRET is
// empty; outside the error catalogue, so it answers as an internal error.
extern const errors::Error ErrSecretNotSet;

// How long a sign-up verification link holds. A link's expiry is therefore also when it went out,
// which spaces the resends.
inline constexpr std::chrono::hours kVerificationLifetime{24};

// SHA-256 of the raw token text as 64 lowercase hexadecimal characters.
std::string hashToken(std::string_view raw);

class AuthService {
 public:
  // baseURL is the front end's address for links.
  AuthService(const db::Database& db, config::AuthConfig auth, std::string baseURL,
              emailService::Outbox& email, config::GoogleOAuthConfig google = {})
      : config_(std::move(auth)),
        google_(std::move(google)),
        base_url_(std::move(baseURL)),
        email_(&email),
        customers_(db),
        refresh_tokens_(db),
        sessions_(db),
        throttle_(db, config_.Throttle),
        approvals_(db),
        languages_(db) {}

  // --- tokens ---
  errors::Result<std::string> generateAccessToken(const model::Customer& customer,
                                                  uint64_t sessionID) const;
  // The claims of a valid token; ErrTokenExpired for an expired one whose signature holds,
  // ErrInvalidToken for every other failure, a token without a session ("sid") included.
  errors::Result<JWTClaims> ValidateToken(std::string_view token) const;
  errors::Result<std::string> createRefreshToken(uint64_t customerID, uint64_t sessionID) const;
  // The closing steps of every sign-in: a new session, access token, stored refresh token, reply
  // body.
  errors::Result<Session> issueSession(const model::Customer& customer,
                                       SessionOrigin origin = {}) const;
  // `client` is the client's address for the limits on guessing (see Throttle), here and below.
  // A token exchanged before is refused: within AUTH_REFRESH_REUSE_GRACE of its exchange with
  // ErrTokenRenewed (a concurrent renewal that lost), later by ending its session (a stolen
  // token shown again) with ErrInvalidToken.
  // A token without a session (written by an instance of the version before) starts one from
  // `origin`, so an upgrade beside running instances signs no one out.
  errors::Result<Session> RefreshToken(std::string_view raw, SessionOrigin origin = {}) const;
  // Sign-out: ends the session of the token (every token of it).
  // Ends the token's session; an unknown token is no error. ErrServiceUnavailable when the end
  // did not commit: the session is still live.
  errors::Status RevokeRefreshToken(std::string_view raw) const;
  // Ends every session of the account.
  void RevokeAllRefreshTokens(uint64_t customerID) const;
  // ErrSecretNotSet when there is no signing key; every path that issues a session checks it
  // before it changes anything.
  errors::Status requireSecret() const;

  // --- accounts ---
  // Unknown addresses, accounts without a password and wrong passwords all cost one bcrypt
  // check and answer ErrInvalidCredentials; the account's state is told only after a right one.
  errors::Result<Session> Login(const model::LoginRequest& req, std::string_view client = {},
                                std::string_view userAgent = {}) const;
  errors::Status Register(const model::RegisterRequest& req, std::string_view client = {}) const;
  errors::Result<Session> CompleteRegistration(const model::CompleteRegistrationRequest& req,
                                               std::string_view client = {},
                                               std::string_view userAgent = {}) const;
  errors::Status RequestPasswordReset(std::string_view email) const;
  // Counts the request against the client's limit, then leaves RequestPasswordReset to a sender
  // thread, so that the reply takes the same time whether or not the address is known.
  errors::Status RequestPasswordResetLater(std::string_view email, std::string_view client) const;
  errors::Status ResetPassword(std::string_view token, std::string_view password,
                               std::string_view client = {}) const;
  // Counts the request against the client's limit (as a reset-mail request), then leaves the
  // rest to a sender thread: for an active, unverified local account a new 24-hour token
  // replaces the old one, whose link stops working, and the verification e-mail goes out; at
  // most one within AUTH_VERIFICATION_RESEND_SPACING of the last link (the registration's
  // included). Nothing is sent for any other address, and the result does not tell them apart.
  errors::Status ResendVerificationEmail(std::string_view email, std::string_view client) const;
  errors::Result<model::Customer> GetUserByID(uint64_t id) const;
  // The authentication step's read: the account of the token, ErrUserNotFound when there is
  // none, and whether the token's session is live. A live session's last activity is written
  // when it is a minute old or more (one guarded statement), never on every request.
  errors::Result<AccountSession> GetUserForSession(uint64_t id, uint64_t sessionID) const;
  // The same for one account at once, as an administrator asks for it (no limit counted):
  // ErrVerificationNotPending for an account that is not active, unverified and local.
  errors::Status ResendVerification(const model::Customer& customer) const;

  static errors::Result<std::string> generateVerificationToken();
  static errors::Status validatePassword(std::string_view password);
  // bcrypt at cost 10 on the CPU pool.
  static errors::Result<std::string> hashPassword(std::string_view password);
  // bcrypt check on the CPU pool; an error only when the pool refused the job.
  static errors::Result<bool> checkPassword(std::string_view password, std::string_view hash);

  // --- the session list ---
  // The account's live sessions, most recently refreshed first, kSessionListLimit at most.
  errors::Result<std::vector<model::Session>> ListSessions(uint64_t customerID) const;
  // Ends one of the account's sessions; ErrSessionNotFound for an id that is not a live session
  // of the account (another account's included).
  errors::Status EndSession(uint64_t customerID, uint64_t sessionID) const;
  // Ends every live session of the account but `keep` (0: every one); the number ended.
  errors::Result<uint64_t> EndSessions(uint64_t customerID, uint64_t keep) const;
  static constexpr int64_t kSessionListLimit = 100;

  // --- Google sign-in ---
  // 16 random bytes as 32 lowercase hexadecimal characters.
  static errors::Result<std::string> GenerateOAuthState();
  // Google's authorization address for the state, with access_type=online.
  std::string GetGoogleAuthURL(std::string_view state) const;
  // Exchanges the code, reads the profile, finds, links or creates the account, signs it in.
  // Counted first against the client's limit of callbacks, before any call to Google.
  errors::Result<Session> HandleGoogleCallback(std::string_view code, std::string_view client = {},
                                               std::string_view userAgent = {}) const;
  errors::Result<model::Customer> findOrCreateGoogleUser(const view::GoogleUserInfo& info) const;
  errors::Result<view::GoogleUserInfo> fetchGoogleUserInfo(
      const oauth2::BearerClient& client) const;

  // --- for the other account operations (Google sign-in) ---
  const Customers& customers() const { return customers_; }
  const RefreshTokens& refreshTokens() const { return refresh_tokens_; }
  const Sessions& sessions() const { return sessions_; }
  const Throttle& throttle() const { return throttle_; }
  const Approvals& approvals() const { return approvals_; }
  // Stores a new account approved, or awaiting approval when AUTH_REQUIRE_APPROVAL is on. A
  // failure leaves it without a row, which counts as awaiting.
  void recordApproval(uint64_t customer_id) const {
    (void)approvals_.Record(customer_id, !config_.RequireApproval);
  }
  emailService::Outbox& email() const { return *email_; }
  const config::AuthConfig& config() const { return config_; }
  const std::string& baseURL() const { return base_url_; }

 private:
  // The operations behind their limits on guessing.
  errors::Result<Session> completeRegistration(const model::CompleteRegistrationRequest& req,
                                               SessionOrigin origin) const;
  errors::Result<model::Customer> resetPassword(std::string_view token,
                                                std::string_view password) const;
  errors::Result<Session> refreshToken(std::string_view raw, SessionOrigin origin) const;
  // Access token and refresh token of an existing session.
  errors::Result<Session> issueInSession(const model::Customer& customer, uint64_t sessionID) const;
  // A spent token shown again: within the grace period a lost race, later a stolen token.
  errors::Error spentTokenShown(const model::RefreshToken& token) const;
  // Steps 1-5 of a reset request: the e-mail to send, if one is due; its token is stored.
  errors::Result<std::optional<ResetMail>> claimPasswordReset(std::string_view email) const;
  // A sign-up's language as the language table writes its code (empty stays empty);
  // ErrUnknownLanguage unless it names an active language.
  errors::Result<std::string> signUpLanguage(std::string_view lang) const;

  config::AuthConfig config_;
  config::GoogleOAuthConfig google_;
  std::string base_url_;
  emailService::Outbox* email_;
  Customers customers_;
  RefreshTokens refresh_tokens_;
  Sessions sessions_;
  Throttle throttle_;
  Approvals approvals_;
  langs::LangsRepo languages_;
};

// The OAuth 2.0 client settings for Google, made afresh from the section for every use; Google's
// e-mail and profile scopes when none are set.
oauth2::Config googleOAuthConfig(const config::GoogleOAuthConfig& google);

// The account subsystem's start-up step: logs when AUTH_JWT_SECRET is empty. (norvo_refresh_tokens
// is brought up to date by the table upgrades.)
void StartUp(const config::AuthConfig& auth);

}  // namespace authService
