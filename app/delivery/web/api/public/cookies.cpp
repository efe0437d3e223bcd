/*
 * Writes and expires the browser's side of a sign-in. setAuthCookies and clearAuthCookies both go
 * through putCookie, so a cookie is cleared with the same path and flags it was set with; a
 * browser replaces a stored cookie only when name, domain and path match. A cookie added to one of
 * the two needs its counterpart in the other.
 */
#include <chrono>

#include "app/delivery/web/api/public/auth_handler.hpp"

namespace api {

void putCookie(http::Ctx& c, const config::Config& cfg, std::string_view name,
               std::string_view value, std::chrono::system_clock::time_point expires,
               bool httpOnly) {
  c.SetCookie(http::Cookie{.name = std::string(name),
                           .value = std::string(value),
                           .path = "/",
                           .expires = expires,
                           .secure = cfg.App.Environment == "production",
                           .http_only = httpOnly,
                           .same_site = "Lax"});
}

void setAuthCookies(http::Ctx& c, const config::Config& cfg, std::string_view accessToken,
                    std::string_view refreshToken) {
  // One clock reading serves all the expiries, so cookies of equal lifetime end together: with
  // JWTExpiration at 900, access_token and is_authenticated both end 15 minutes from now.
  const auto now = std::chrono::system_clock::now();
  const auto access_end = now + std::chrono::seconds(cfg.Auth.JWTExpiration);
  const auto refresh_end = now + std::chrono::seconds(cfg.Auth.RefreshExpiration);
  putCookie(c, cfg, "access_token", accessToken, access_end, true);
  // With an empty refresh token nothing is written here, so a refresh_token the browser already
  // holds stays as it is.
  if (!refreshToken.empty()) putCookie(c, cfg, "refresh_token", refreshToken, refresh_end, true);
  putCookie(c, cfg, "is_authenticated", "1", access_end, false);
  // Readable and secret-free, living as long as the refresh token: the page asks for the session
  // only while one can exist, and makes no request at all otherwise.
  if (!refreshToken.empty()) putCookie(c, cfg, kSessionCookie, "1", refresh_end, false);
}

void clearAuthCookies(http::Ctx& c, const config::Config& cfg) {
  // An expiry in the past is what makes the browser drop a cookie; an empty value alone would
  // leave it stored.
  const auto past = std::chrono::system_clock::now() - std::chrono::hours(1);
  putCookie(c, cfg, "access_token", "", past, true);
  putCookie(c, cfg, "refresh_token", "", past, true);
  putCookie(c, cfg, "is_authenticated", "", past, false);
  putCookie(c, cfg, kSessionCookie, "", past, false);
}

}  // namespace api
