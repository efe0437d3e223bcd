// Password sign-in in equal time: whether the address is unknown, the account has no password or
// the password is wrong, the request costs one bcrypt check at cost 10 and gets the same reply.

#include "app/service/authService/authService.hpp"
#include "app/utils/responseErrors/response_errors.hpp"

namespace authService {
namespace {

namespace re = responseErrors;

// A cost-10 hash of a random password that was thrown away: checked in place of an account's
// hash when there is none, for its time only. Its result is never used.
constexpr std::string_view kStandInHash =
    "$2a$10$90W.5hVLGl4HwSUarnzxZu5FWQh2/AXXMXj1LHeZ00pzFdaQM4tZa";

// Accounts made by Google sign-in store no password; anything else that is not a bcrypt hash
// could never match either.
bool HasPasswordHash(const model::Customer& c) {
  return c.Password.size() == 60 &&
         (c.Password.starts_with("$2a$") || c.Password.starts_with("$2b$") ||
          c.Password.starts_with("$2y$"));
}

}  // namespace

errors::Result<Session> AuthService::Login(const model::LoginRequest& req, std::string_view client,
                                           std::string_view userAgent) const {
  if (auto ok = requireSecret(); !ok) return errors::Fail(ok.error());
  auto keys = throttle_.ForSignIn(req.Email, client);
  if (!keys) return errors::Fail(keys.error());
  if (auto admitted = throttle_.AdmitSignIn(*keys, req.Email); !admitted) {
    return errors::Fail(admitted.error());
  }
  auto customer = customers_.FindBy(Column::Email, req.Email);
  if (!customer && !errors::Is(customer.error(), sql::ErrRecordNotFound)) {
    return errors::Fail(db::DatabaseError(customer.error()));
  }
  const bool has_hash = customer && HasPasswordHash(*customer);
  auto matches = checkPassword(req.Password, has_hash ? customer->Password : kStandInHash);
  if (!matches) return errors::Fail(errors::Wrap("failed to check password", matches.error()));
  // The attempt was counted as a failure when it was admitted.
  if (!has_hash || !*matches) return errors::Fail(re::ErrInvalidCredentials);
  throttle_.PasswordMatched(*keys);
  // Told only to whoever knows the password.
  if (!customer->IsActive) return errors::Fail(re::ErrUserInactive);
  if (!customer->EmailVerified) return errors::Fail(re::ErrEmailNotVerified);
  throttle_.SignedIn(*keys, customer->ID);
  return issueSession(*customer, {.client = client, .userAgent = userAgent});
}

}  // namespace authService
