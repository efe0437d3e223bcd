#include "app/delivery/web/api/public/auth_handler.hpp"

#include <fmt/format.h>

#include <boost/json/object.hpp>

#include "app/delivery/web/api/public/bind.hpp"
#include "app/utils/i18n/i18n.hpp"
#include "app/utils/locals/locals.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "app/view/customer.hpp"
#include "lib/log/log.hpp"
#include "lib/smtp/smtp.hpp"

namespace api {
namespace {

namespace re = responseErrors;

http::Result Message(http::Ctx& c, int status, std::string_view key) {
  return c.Status(status).JSON(boost::json::object{{"message", i18n::T_(c, key)}});
}

http::Result Signed(http::Ctx& c, const config::Config& cfg, int status,
                    const authService::Session& session) {
  setAuthCookies(c, cfg, session.Response.AccessToken, session.RefreshToken);
  return c.Status(status).JSON(view::AuthResponseJSON(session.Response));
}

// An error for a log line without personal data: a catalogue value by its own text, anything
// else by its outermost context only (a database's text may quote the address), with the
// address's domain at most.
std::string Loggable(const errors::Error& err, std::string_view email) {
  std::string text = err.What();
  if (const auto* entry = re::Match(err)) {
    text = entry->err.What();
  } else if (const errors::Error* cause = err.Cause()) {
    const std::string tail = ": " + cause->What();
    if (text.ends_with(tail)) text.resize(text.size() - tail.size());
  }
  return fmt::format("{} (domain {})", text, emailService::RecipientDomain(email));
}

// Refusals of the token end the browser's session; a failure that consumed nothing (no
// database, no signing key, too many requests) leaves its cookies for the next try, and so does
// a token another request of the same browser has just renewed: that request set the cookies
// the browser holds now.
bool TokenRefused(const errors::Error& err) {
  if (errors::Is(err, re::ErrTokenRenewed)) return false;
  const int status = re::GetErrorStatus(err);
  return status >= 400 && status < 500 && status != 429;
}

// The failures of forgot-password and resend-verification that are answered, the same for every
// address: too many requests, and a throttle count the database did not make. Any later failure
// belongs to the background step and leaves the reply as it is.
bool Answered(const errors::Error& err) {
  const int status = re::GetErrorStatus(err);
  return status == 429 || status == 503;
}

// The one member email of the forgot-password and resend-verification bodies, present and a
// plain address; else the catalogue error to answer.
errors::Result<std::string> BindAddress(const http::Ctx& c) {
  auto email = BindForgotPassword(c);
  if (!email) return errors::Fail(re::ErrInvalidBody);
  if (email->empty()) return errors::Fail(re::ErrEmailRequired);
  if (!smtp::IsPlainAddress(*email)) return errors::Fail(re::ErrInvalidEmail);
  return email;
}

}  // namespace

http::Result AuthHandler::Login(http::Ctx& c) const {
  auto req = BindLogin(c);
  if (!req) return re::SendError(c, re::ErrInvalidBody);
  if (req->Email.empty() || req->Password.empty()) {
    return re::SendError(c, re::ErrEmailPasswordRequired);
  }
  auto session = auth_service_.Login(*req, c.ClientIP(), c.Get("User-Agent"));
  if (!session) return re::SendError(c, session.error());
  return Signed(c, config_, 200, *session);
}

http::Result AuthHandler::Register(http::Ctx& c) const {
  auto req = BindRegister(c);
  if (!req) return re::SendError(c, re::ErrInvalidBody);
  if (req->FirstName.empty() || req->LastName.empty()) {
    return re::SendError(c, re::ErrFirstLastNameRequired);
  }
  if (req->Email.empty() || req->Password.empty()) {
    return re::SendError(c, re::ErrEmailPasswordRequired);
  }
  if (!smtp::IsPlainAddress(req->Email)) return re::SendError(c, re::ErrInvalidEmail);
  if (auto done = auth_service_.Register(*req, c.ClientIP()); !done) {
    logging::Printf("Register error: {}", Loggable(done.error(), req->Email));
    return re::SendError(c, done.error());
  }
  return Message(c, 201, "auth.auth_registration_successful");
}

http::Result AuthHandler::CompleteRegistration(http::Ctx& c) const {
  auto req = BindCompleteRegistration(c);
  if (!req) return re::SendError(c, re::ErrInvalidBody);
  if (req->Token.empty()) return re::SendError(c, re::ErrTokenRequired);
  auto session = auth_service_.CompleteRegistration(*req, c.ClientIP(), c.Get("User-Agent"));
  if (!session) return re::SendError(c, session.error());
  return Signed(c, config_, 201, *session);
}

http::Result AuthHandler::ForgotPassword(http::Ctx& c) const {
  auto email = BindAddress(c);
  if (!email) return re::SendError(c, email.error());
  // The reset itself happens after the reply, so that its time tells nothing of the address.
  if (auto done = auth_service_.RequestPasswordResetLater(*email, c.ClientIP()); !done) {
    if (Answered(done.error())) return re::SendError(c, done.error());
    logging::Printf("Password reset request error: {}", done.error().What());
  }
  return Message(c, 200, "auth.auth_if_account_exists");
}

http::Result AuthHandler::ResendVerification(http::Ctx& c) const {
  auto email = BindAddress(c);
  if (!email) return re::SendError(c, email.error());
  // The lookup and the e-mail happen after the reply, which is the same for every address.
  if (auto queued = auth_service_.ResendVerificationEmail(*email, c.ClientIP()); !queued) {
    if (Answered(queued.error())) return re::SendError(c, queued.error());
    logging::Printf("Resend verification error: {}", queued.error().What());
  }
  return Message(c, 200, "auth.auth_verification_email_resent");
}

http::Result AuthHandler::ResetPassword(http::Ctx& c) const {
  auto req = BindResetPassword(c);
  if (!req) return re::SendError(c, re::ErrInvalidBody);
  if (req->Token.empty() || req->Password.empty()) {
    return re::SendError(c, re::ErrTokenPasswordRequired);
  }
  if (auto done = auth_service_.ResetPassword(req->Token, req->Password, c.ClientIP()); !done) {
    return re::SendError(c, done.error());
  }
  return Message(c, 200, "auth.auth_password_reset_successfully");
}

http::Result AuthHandler::Logout(http::Ctx& c) const {
  // An end that did not commit leaves the session live: the cookies stay, so that the person
  // can sign out again, and the reply says so.
  if (const std::string token = c.Cookies("refresh_token"); !token.empty()) {
    if (auto ended = auth_service_.RevokeRefreshToken(token); !ended) {
      return re::SendError(c, ended.error());
    }
  }
  clearAuthCookies(c, config_);
  return Message(c, 200, "auth.auth_logged_out_successfully");
}

http::Result AuthHandler::RefreshToken(http::Ctx& c) const {
  std::string token = c.Cookies("refresh_token");
  if (token.empty()) token = BindRefresh(c).value_or("");
  if (token.empty()) return re::SendError(c, re::ErrRefreshTokenRequired);
  auto session = auth_service_.RefreshToken(
      token, {.client = c.ClientIP(), .userAgent = c.Get("User-Agent")});
  if (!session) {
    if (TokenRefused(session.error())) clearAuthCookies(c, config_);
    // A code the page can tell apart from the message, which is in the request's language.
    if (errors::Is(session.error(), re::ErrSessionEnded)) {
      return c.Status(401).JSON(boost::json::object{
          {"error", re::GetErrorCode(c, session.error())}, {"code", "session_ended"}});
    }
    return re::SendError(c, session.error());
  }
  return Signed(c, config_, 200, *session);
}

http::Result AuthHandler::Me(http::Ctx& c) const {
  const model::UserSession* user = locals::User(c);
  if (user == nullptr) return re::SendError(c, re::ErrNotAuthenticated);
  // Read on every call, so that the page sees an approval at its next request.
  auto approved =
      auth_service_.approvals().MayWork(*user, auth_service_.config().RequireApproval);
  if (!approved) return re::SendError(c, db::DatabaseError(approved.error()));
  return c.JSON(boost::json::object{{"user", view::SessionJSON(*user)}, {"approved", *approved}});
}

http::Router& AuthHandlerRoutes(http::Router& router, const AuthHandler& handler,
                                http::Handler auth) {
  const auto bound = http::BindMethods(handler);
  router.Post("/login", bound(&AuthHandler::Login));
  router.Post("/register", bound(&AuthHandler::Register));
  router.Post("/complete-registration", bound(&AuthHandler::CompleteRegistration));
  router.Post("/forgot-password", bound(&AuthHandler::ForgotPassword));
  router.Post("/resend-verification", bound(&AuthHandler::ResendVerification));
  router.Post("/reset-password", bound(&AuthHandler::ResetPassword));
  router.Post("/logout", bound(&AuthHandler::Logout));
  router.Post("/refresh", bound(&AuthHandler::RefreshToken));
  router.Get("/google", bound(&AuthHandler::GoogleLogin));
  router.Get("/google/callback", bound(&AuthHandler::GoogleCallback));

  // On the same path: the authentication step runs for /me and for every request under the
  // group that none of the routes above answered.
  http::Group authProtected = router.MakeGroup("", {std::move(auth)});
  authProtected.Get("/me", bound(&AuthHandler::Me));
  authProtected.Get("/sessions", bound(&AuthHandler::ListSessions));
  authProtected.Post("/sessions/end", bound(&AuthHandler::EndSession));
  authProtected.Post("/sessions/end-others", bound(&AuthHandler::EndOtherSessions));
  authProtected.Post("/sessions/end-all", bound(&AuthHandler::SignOutEverywhere));
  return router;
}

}  // namespace api
