#pragma once
// The steps behind the authentication step: RequireAdmin lets only an administrator through (the
// role of the account row the authentication step read, so a demotion counts at once);
// RequireApproval, on the restricted group, holds an account that awaits an administrator's
// approval while AUTH_REQUIRE_APPROVAL is on. Both answer catalogue errors.

#include "app/service/authService/approvals.hpp"
#include "lib/http/http.hpp"

namespace middleware {

http::Handler RequireAdmin();
http::Handler RequireApproval(authService::Approvals approvals, bool required);

}  // namespace middleware
