#pragma once
// The authentication step: takes the access token from "Authorization: Bearer <token>" or, when
// that header is absent, from the access_token cookie, validates it, reads the account again with
// the state of the token's session and stores the request's local values (locals::User,
// locals::UserID, locals::SessionID). Its refusals are fixed English texts.

#include "app/service/authService/authService.hpp"
#include "lib/http/http.hpp"

namespace middleware {

http::Handler AuthMiddleware(authService::AuthService service);

}  // namespace middleware
