#pragma once
// The request bodies of the account endpoints, bound by content type (JSON, URL-encoded or
// multipart form). A body that does not decode, or a member that is not text, fails; absent (or
// null) members are empty.

#include <string>

#include "app/model/customer.hpp"
#include "lib/errors/errors.hpp"
#include "lib/http/http.hpp"

namespace api {

errors::Result<model::LoginRequest> BindLogin(const http::Ctx& c);
errors::Result<model::RegisterRequest> BindRegister(const http::Ctx& c);
errors::Result<model::CompleteRegistrationRequest> BindCompleteRegistration(const http::Ctx& c);
errors::Result<model::ResetPasswordRequest> BindResetPassword(const http::Ctx& c);
// The forgot-password body: its one member email.
errors::Result<std::string> BindForgotPassword(const http::Ctx& c);
// The refresh body: refresh_token, read from JSON bodies only.
errors::Result<std::string> BindRefresh(const http::Ctx& c);
// The body {"<member>": N} of an action on one record, N a positive integer: ErrJSONRequired
// unless the body is application/json (so no form of another page can send it), ErrInvalidBody
// when it does not decode, ErrBadAttribute for a missing or bad id.
errors::Result<uint64_t> BindID(const http::Ctx& c, std::string_view member = "id");

}  // namespace api
