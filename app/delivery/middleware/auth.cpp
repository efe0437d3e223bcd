#include "app/delivery/middleware/auth.hpp"

#include <boost/json/object.hpp>

#include "app/utils/locals/locals.hpp"
#include "app/utils/responseErrors/response_errors.hpp"

namespace middleware {
namespace {

http::Result Refuse(http::Ctx& c, int status, std::string_view message) {
  return c.Status(status).JSON(boost::json::object{{"error", message}});
}

// The token of "Bearer <token>": exactly two parts split at every single space.
std::optional<std::string_view> BearerToken(std::string_view header) {
  const size_t space = header.find(' ');
  if (space == std::string_view::npos || header.substr(0, space) != "Bearer") return std::nullopt;
  std::string_view token = header.substr(space + 1);
  if (token.find(' ') != std::string_view::npos) return std::nullopt;
  return token;
}

}  // namespace

http::Handler AuthMiddleware(authService::AuthService service) {
  return [service = std::move(service)](http::Ctx& c) -> http::Result {
    std::string token;
    if (const std::string_view header = c.Get("Authorization"); !header.empty()) {
      auto bearer = BearerToken(header);
      if (!bearer) return Refuse(c, 401, "invalid authorization header format");
      token = std::string(*bearer);
    } else {
      token = c.Cookies("access_token");
      if (token.empty()) return Refuse(c, 401, "authorization token required");
    }
    auto claims = service.ValidateToken(token);
    if (!claims) return Refuse(c, 401, "invalid or expired token");
    // One statement reads the account and whether the token's session still lives, so that a
    // sign-out, a password reset or an administrator's end of sessions counts at once.
    auto found = service.GetUserForSession(claims->UserID, claims->SessionID);
    if (!found) {
      // A database that failed is no answer about the account: signing the person out for it
      // would be wrong, so the client is told to try again.
      if (!errors::Is(found.error(), responseErrors::ErrUserNotFound)) {
        return responseErrors::SendError(c, responseErrors::Unavailable(found.error()));
      }
      return Refuse(c, 401, "user not found");
    }
    if (!found->Customer.IsActive) return Refuse(c, 403, "user account is inactive");
    if (!found->Live) return Refuse(c, 401, "invalid or expired token");
    locals::SetUser(c, found->Customer, claims->SessionID);
    return c.Next();
  };
}

}  // namespace middleware
