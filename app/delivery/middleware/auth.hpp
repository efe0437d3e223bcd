#pragma once
// The authentication step: takes the access token from "Authorization: Bearer <token>" or, when
// that header is absent, from the access_token cookie, validates it, reads the account again and
// stores the request's local values "user" (model::UserSession) and "userID" (uint64_t). Its
// refusals are fixed English texts.

#include "app/service/authService/authService.hpp"
#include "lib/http/http.hpp"

namespace middleware {

// Over a service of its own (NewAuthService).
http::Handler AuthMiddleware();
http::Handler AuthMiddleware(authService::AuthService service);

}  // namespace middleware
