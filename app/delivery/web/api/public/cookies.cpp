#include <chrono>

#include "app/delivery/web/api/public/auth_handler.hpp"

namespace api {
namespace {

void Put(http::Ctx& c, const config::Config& cfg, std::string_view name, std::string_view value,
         std::chrono::system_clock::time_point expires, bool httpOnly) {
  c.SetCookie(http::Cookie{.name = std::string(name),
                           .value = std::string(value),
                           .path = "/",
                           .expires = expires,
                           .secure = cfg.App.Environment == "production",
                           .http_only = httpOnly,
                           .same_site = "Lax"});
}

}  // namespace

void setAuthCookies(http::Ctx& c, const config::Config& cfg, std::string_view accessToken,
                    std::string_view refreshToken) {
  const auto now = std::chrono::system_clock::now();
  const auto access_end = now + std::chrono::seconds(cfg.Auth.JWTExpiration);
  Put(c, cfg, "access_token", accessToken, access_end, true);
  if (!refreshToken.empty()) {
    Put(c, cfg, "refresh_token", refreshToken,
        now + std::chrono::seconds(cfg.Auth.RefreshExpiration), true);
  }
  Put(c, cfg, "is_authenticated", "1", access_end, false);
}

void clearAuthCookies(http::Ctx& c, const config::Config& cfg) {
  const auto past = std::chrono::system_clock::now() - std::chrono::hours(1);
  Put(c, cfg, "access_token", "", past, true);
  Put(c, cfg, "refresh_token", "", past, true);
  Put(c, cfg, "is_authenticated", "", past, false);
}

}  // namespace api
