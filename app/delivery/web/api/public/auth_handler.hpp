#pragma once
// The account endpoints under /api/v1/public/auth: bind, check the required members, call the
// account service, set or clear the session cookies and answer in JSON.

#include <chrono>

#include "app/config/config.hpp"
#include "app/service/authService/authService.hpp"
#include "lib/http/http.hpp"

namespace api {

class AuthHandler {
 public:
  AuthHandler(authService::AuthService service, const config::Config& cfg)
      : auth_service_(std::move(service)), config_(cfg) {}

  http::Result Login(http::Ctx& c) const;
  http::Result Register(http::Ctx& c) const;
  http::Result CompleteRegistration(http::Ctx& c) const;
  http::Result ForgotPassword(http::Ctx& c) const;
  // A new verification e-mail for an account whose first one was lost.
  http::Result ResendVerification(http::Ctx& c) const;
  http::Result ResetPassword(http::Ctx& c) const;
  http::Result Logout(http::Ctx& c) const;
  http::Result RefreshToken(http::Ctx& c) const;
  // Google sign-in: the redirect to Google with a fresh state in the oauth_state cookie, and the
  // return from Google with the state and the authorization code.
  http::Result GoogleLogin(http::Ctx& c) const;
  http::Result GoogleCallback(http::Ctx& c) const;
  http::Result Me(http::Ctx& c) const;
  // The session list, behind the authentication step: the caller's live sessions, ending one of
  // them (body {"id": N}), every other one, or every one (signing out everywhere).
  http::Result ListSessions(http::Ctx& c) const;
  http::Result EndSession(http::Ctx& c) const;
  http::Result EndOtherSessions(http::Ctx& c) const;
  http::Result SignOutEverywhere(http::Ctx& c) const;

  const authService::AuthService& service() const { return auth_service_; }
  const config::Config& config() const { return config_; }

 private:
  authService::AuthService auth_service_;
  const config::Config& config_;
};

// Installs the account routes in their order on the group /api/v1/public/auth, then the
// protected sub-group with the authentication step `auth` and /me.
http::Router& AuthHandlerRoutes(http::Router& router, const AuthHandler& handler,
                                http::Handler auth);

// The readable cookie that says a session may exist (it lives as long as the refresh token).
inline constexpr std::string_view kSessionCookie = "has_session";

// The session cookies access_token, refresh_token (only when given), is_authenticated and, with
// the refresh token, has_session.
void setAuthCookies(http::Ctx& c, const config::Config& cfg, std::string_view accessToken,
                    std::string_view refreshToken);
// The same four names, emptied and expired an hour ago.
void clearAuthCookies(http::Ctx& c, const config::Config& cfg);
// One cookie as the service sets them all: path "/", SameSite Lax, an expiry, Secure exactly in
// "production".
void putCookie(http::Ctx& c, const config::Config& cfg, std::string_view name,
               std::string_view value, std::chrono::system_clock::time_point expires,
               bool httpOnly);

}  // namespace api
