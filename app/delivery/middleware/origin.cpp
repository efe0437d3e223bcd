/*
 * Builds a handler that refuses a request when the chosen check covers it and its page belongs to
 * another origin; everything else goes on down the chain.
 */
#include "app/delivery/middleware/origin.hpp"

#include "app/utils/responseErrors/response_errors.hpp"

namespace middleware {
namespace {

// A bearer token alone is no forgery risk: another page cannot make the browser add it.
bool SessionCookie(const http::Ctx& c) {
  // Either cookie is enough, and one with an empty value counts as absent.
  return !c.Cookies("access_token").empty() || !c.Cookies("refresh_token").empty();
}

bool Applies(const http::Ctx& c, OriginCheck check) {
  const std::string_view method = c.Method();
  if (method == "OPTIONS") return false;
  switch (check) {
    case OriginCheck::kCookieWrites: return method != "GET" && method != "HEAD" && SessionCookie(c);
    case OriginCheck::kCookieRequests: return SessionCookie(c);
    case OriginCheck::kEveryRequest: return true;
  }
  // Reached only by a value outside the enumerators, which is then checked as strictly as
  // kEveryRequest.
  return true;
}

}  // namespace

http::Handler SameOrigin(std::string_view base_url, OriginCheck check) {
  return [own = http::OriginOf(base_url), check](http::Ctx& c) -> http::Result {
    if (Applies(c, check) && http::FromOtherOrigin(c, own)) {
      return responseErrors::SendError(c, responseErrors::ErrCrossOrigin);
    }
    return c.Next();
  };
}

}  // namespace middleware
