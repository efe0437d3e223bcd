/*
 * Signs an account in through Google in two requests tied together by a state value. GoogleLogin
 * puts a fresh state both in a cookie and in the redirect to Google. GoogleCallback goes on only
 * if the query brings the same value back, then has the account service trade the code for a
 * session, sets the session cookies and redirects to the site.
 */
#include <boost/json/object.hpp>
#include <chrono>

#include "app/delivery/web/api/public/auth_handler.hpp"
#include "app/utils/i18n/i18n.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/crypto/crypto.hpp"
#include "lib/httpclient/httpclient.hpp"
#include "lib/log/log.hpp"

namespace api {
namespace {

namespace re = responseErrors;
using Clock = std::chrono::system_clock;

constexpr std::string_view kStateCookie = "oauth_state";
constexpr auto kStateLifetime = std::chrono::minutes(10);

http::Result Refuse(http::Ctx& c, int status, std::string_view key) {
  c.Status(status);
  return c.JSON(boost::json::object{{"error", i18n::T_(c, key)}});
}

}  // namespace

http::Result AuthHandler::GoogleLogin(http::Ctx& c) const {
  auto state = authService::AuthService::GenerateOAuthState();
  if (!state) return Refuse(c, 500, re::kInternalServerErrorKey);
  putCookie(c, config_, kStateCookie, *state, Clock::now() + kStateLifetime, true);
  return c.Redirect(auth_service_.GetGoogleAuthURL(*state), 303);
}

http::Result AuthHandler::GoogleCallback(http::Ctx& c) const {
  const std::string cookie = c.Cookies(kStateCookie);
  // The empty test is needed because a missing cookie and a missing state would compare equal.
  if (cookie.empty() || !crypto::ConstantTimeEqual(cookie, c.Query("state"))) {
    return Refuse(c, 400, "error.err_invalid_token");
  }
  // The state is expired before the code is used, so after a failure the browser has to start
  // again at GoogleLogin.
  putCookie(c, config_, kStateCookie, "", Clock::now() - std::chrono::hours(1), true);
  const std::string code = c.Query("code");
  if (code.empty()) return Refuse(c, 400, "error.err_invalid_body");

  auto session = auth_service_.HandleGoogleCallback(code, c.ClientIP(), c.Get("User-Agent"));
  if (!session) {
    // A flood's refusals are not worth a line each.
    if (re::GetErrorStatus(session.error()) == 429) return re::SendError(c, session.error());
    logging::Printf("Google OAuth callback error: {}", session.error().What());
    return re::SendError(c, session.error());
  }
  setAuthCookies(c, config_, session->Response.AccessToken, session->RefreshToken);
  const std::string& lang = session->Response.User.Lang;
  // The language code is the account's own text: escaped, it can only name a path.
  return c.Redirect(config_.App.BaseURL + "/" + (lang.empty() ? "en" : httpclient::Escape(lang)),
                    303);
}

}  // namespace api
