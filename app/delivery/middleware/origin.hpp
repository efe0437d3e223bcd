#pragma once
// Refusal of cross-origin forgery. SameSite=Lax cookies still go with a form posted from another
// origin of the same site and with a top-level GET from anywhere, so requests that a session
// cookie carries, and the requests that sign in or send e-mail, are refused (403
// error.err_cross_origin) when the browser says they come from a page of another origin. The
// service's own origin is the request's Host or APP_BASE_URL's (behind a TLS-terminating proxy).

#include <string_view>

#include "lib/http/http.hpp"

namespace middleware {

enum class OriginCheck {
  kCookieWrites,    // every method but GET, HEAD and OPTIONS, when a session cookie came
  kCookieRequests,  // every method but OPTIONS, when a session cookie came
  kEveryRequest,    // every method but OPTIONS, cookie or none
};

http::Handler SameOrigin(std::string_view base_url, OriginCheck check);

}  // namespace middleware
