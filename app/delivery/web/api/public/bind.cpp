/*
 * Turns request bodies into the typed requests of the account endpoints. Each account binder lists
 * its members with the strings that receive them, Fill decodes the body and copies them, and Bound
 * joins the outcome with the filled value. Whether a member is required is left to the handlers,
 * which test for empty strings. BindID stands apart: it reads a number, insists on JSON and
 * answers with catalogue errors.
 */
#include "app/delivery/web/api/public/bind.hpp"

#include <boost/json/object.hpp>
#include <initializer_list>
#include <utility>

#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/http/text.hpp"
#include "lib/utf8/utf8.hpp"

namespace api {
namespace {

using Field = std::pair<std::string_view, std::string*>;

// Stops at the first bad member, so earlier strings may already be written when it fails; Bound
// then drops the half-filled value.
errors::Status Fill(const http::Ctx& c, std::initializer_list<Field> fields) {
  auto body = c.Bind();
  if (!body) return errors::Fail(body.error());
  for (const auto& [name, out] : fields) {
    const boost::json::value* v = body->if_contains(name);
    // An absent or null member leaves its string as it was, which is empty in the binders here.
    if (v == nullptr || v->is_null()) continue;
    if (!v->is_string()) return errors::Fail(errors::Errorf("member {} is not text", name));
    // JSON bodies are checked by their parser; form fields arrive as raw bytes, and text that is
    // not UTF-8 would only fail later, in the database, as an internal error.
    if (!utf8::Valid(v->as_string())) {
      return errors::Fail(errors::Errorf("member {} is not UTF-8", name));
    }
    *out = std::string(v->as_string());
  }
  return {};
}

// Takes the filled value only after Fill ran (argument order is unspecified, so never both in
// one call).
template <class T>
errors::Result<T> Bound(errors::Status filled, T value) {
  if (!filled) return errors::Fail(filled.error());
  return value;
}

}  // namespace

errors::Result<model::LoginRequest> BindLogin(const http::Ctx& c) {
  model::LoginRequest r;
  auto filled = Fill(c, {{"email", &r.Email}, {"password", &r.Password}});
  return Bound(std::move(filled), std::move(r));
}

errors::Result<model::RegisterRequest> BindRegister(const http::Ctx& c) {
  model::RegisterRequest r;
  auto filled = Fill(c, {{"email", &r.Email},
                         {"password", &r.Password},
                         {"confirm_password", &r.ConfirmPassword},
                         {"first_name", &r.FirstName},
                         {"last_name", &r.LastName},
                         {"lang", &r.Lang}});
  return Bound(std::move(filled), std::move(r));
}

errors::Result<model::CompleteRegistrationRequest> BindCompleteRegistration(const http::Ctx& c) {
  model::CompleteRegistrationRequest r;
  auto filled = Fill(c, {{"token", &r.Token}});
  return Bound(std::move(filled), std::move(r));
}

errors::Result<model::ResetPasswordRequest> BindResetPassword(const http::Ctx& c) {
  model::ResetPasswordRequest r;
  auto filled = Fill(c, {{"token", &r.Token}, {"password", &r.Password}});
  return Bound(std::move(filled), std::move(r));
}

errors::Result<std::string> BindForgotPassword(const http::Ctx& c) {
  std::string email;
  auto filled = Fill(c, {{"email", &email}});
  return Bound(std::move(filled), std::move(email));
}

errors::Result<std::string> BindRefresh(const http::Ctx& c) {
  std::string token;
  const std::string_view type = c.Get("Content-Type");
  // Parameters are cut off first, so "application/json; charset=utf-8" passes. Another type yields
  // an empty token rather than an error, and the body is not read.
  if (type.substr(0, type.find(';')).find("json") == std::string_view::npos) return token;
  auto filled = Fill(c, {{"refresh_token", &token}});
  return Bound(std::move(filled), std::move(token));
}

errors::Result<uint64_t> BindID(const http::Ctx& c, std::string_view member) {
  namespace re = responseErrors;
  if (!http::text::EqualFold(http::text::MediaType(c.Get("Content-Type")), "application/json")) {
    return errors::Fail(re::ErrJSONRequired);
  }
  auto body = c.Bind();
  if (!body) return errors::Fail(re::ErrInvalidBody);
  const boost::json::value* id = body->if_contains(member);
  if (id != nullptr) {
    // The JSON parser stores 5 as int64 and uses uint64 only for numbers beyond the signed range,
    // so both kinds are tested. 0, -3, 5.0 and "5" all end in ErrBadAttribute.
    if (id->is_uint64() && id->get_uint64() > 0) return id->get_uint64();
    if (id->is_int64() && id->get_int64() > 0) return static_cast<uint64_t>(id->get_int64());
  }
  return errors::Fail(re::ErrBadAttribute);
}

}  // namespace api
