#include <chrono>

#include "app/db/db.hpp"
#include "app/service/authService/authService.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/crypto/crypto.hpp"

namespace authService {
namespace {

namespace re = responseErrors;

using db::LookupError;

std::string_view LangOrEnglish(std::string_view lang) { return lang.empty() ? "en" : lang; }

// Tokens this service makes are 64 lowercase hexadecimal characters; anything else is unknown
// without asking the database.
bool TokenShaped(std::string_view token) {
  return token.size() == 64 && token.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

errors::Result<std::string> AuthService::generateVerificationToken() {
  return crypto::RandomHex(32);
}

errors::Result<model::Customer> AuthService::GetUserByID(uint64_t id) const {
  auto customer = customers_.FindByID(id);
  if (!customer) return errors::Fail(LookupError(customer.error(), re::ErrUserNotFound));
  return customer;
}

errors::Result<Session> AuthService::Login(const model::LoginRequest& req) const {
  if (auto ok = requireSecret(); !ok) return errors::Fail(ok.error());
  auto customer = customers_.FindBy(Column::Email, req.Email);
  if (!customer) return errors::Fail(LookupError(customer.error(), re::ErrInvalidCredentials));
  if (!customer->IsActive) return errors::Fail(re::ErrUserInactive);
  if (!customer->EmailVerified) return errors::Fail(re::ErrEmailNotVerified);
  auto matches = checkPassword(req.Password, customer->Password);
  if (!matches) return errors::Fail(errors::Wrap("failed to check password", matches.error()));
  if (!*matches) return errors::Fail(re::ErrInvalidCredentials);
  const sql::Time now = sql::Now();
  if (customers_.Update(customer->ID, {{Column::LastLoginAt, now}})) customer->LastLoginAt = now;
  return issueSession(*customer);
}

errors::Status AuthService::Register(const model::RegisterRequest& req) const {
  if (customers_.FindBy(Column::Email, req.Email)) return errors::Fail(re::ErrEmailExists);
  if (req.Password != req.ConfirmPassword) return errors::Fail(re::ErrPasswordsDoNotMatch);
  if (!validatePassword(req.Password)) return errors::Fail(re::ErrInvalidPassword);
  auto hash = hashPassword(req.Password);
  if (!hash) return errors::Fail(errors::Wrap("failed to hash password", hash.error()));
  auto token = generateVerificationToken();
  if (!token) {
    return errors::Fail(errors::Wrap("failed to generate verification token", token.error()));
  }
  model::Customer customer{
      .Email = req.Email,
      .Password = std::move(*hash),
      .FirstName = req.FirstName,
      .LastName = req.LastName,
      .Role = std::string(model::RoleUser),
      .Provider = std::string(model::ProviderLocal),
      .EmailVerified = false,
      .EmailVerificationToken = hashToken(*token),
      .EmailVerificationExpires = sql::Now() + std::chrono::hours(24),
      .Lang = req.Lang,
  };
  if (auto created = customers_.Create(customer); !created) {
    return errors::Fail(errors::Wrap("failed to create user", created.error()));
  }
  // The raw token leaves only in the e-mail's link; a send that fails changes nothing here.
  (void)email_->SendVerificationEmail(customer.Email, *token, base_url_, LangOrEnglish(req.Lang));
  return {};
}

errors::Result<Session> AuthService::CompleteRegistration(
    const model::CompleteRegistrationRequest& req) const {
  if (auto ok = requireSecret(); !ok) return errors::Fail(ok.error());
  if (!TokenShaped(req.Token)) return errors::Fail(re::ErrInvalidVerificationToken);
  const std::string hash = hashToken(req.Token);
  auto customer = customers_.FindBy(Column::EmailVerificationToken, hash);
  if (!customer) {
    return errors::Fail(LookupError(customer.error(), re::ErrInvalidVerificationToken));
  }
  if (customer->EmailVerificationExpires && *customer->EmailVerificationExpires < sql::Now()) {
    return errors::Fail(re::ErrVerificationTokenExpired);
  }
  // is_active is left as it is: an account deactivated from outside stays deactivated. The
  // guard on the token makes one of several concurrent uses win.
  auto updated = customers_.Update(customer->ID,
                                   {{Column::EmailVerified, true},
                                    {Column::EmailVerificationToken, ""},
                                    {Column::EmailVerificationExpires, nullptr}},
                                   Assignment{Column::EmailVerificationToken, hash});
  if (!updated) return errors::Fail(errors::Wrap("failed to update user", updated.error()));
  if (*updated != 1) return errors::Fail(re::ErrInvalidVerificationToken);
  customer->EmailVerified = true;
  customer->EmailVerificationToken.clear();
  customer->EmailVerificationExpires.reset();
  (void)email_->SendNewUserAdminNotification(customer->Email, customer->FullName(), base_url_);
  return issueSession(*customer);
}

errors::Status AuthService::RequestPasswordReset(std::string_view email) const {
  auto customer = customers_.FindBy(Column::Email, email);
  if (!customer) {
    if (errors::Is(customer.error(), sql::ErrRecordNotFound)) return {};
    return errors::Fail(db::DatabaseError(customer.error()));
  }
  if (!customer->IsActive || !customer->EmailVerified ||
      customer->Provider != model::ProviderLocal) {
    return {};
  }
  const sql::Time now = sql::Now();
  if (customer->LastPasswordResetRequest &&
      now - *customer->LastPasswordResetRequest < std::chrono::hours(1)) {
    return {};
  }
  auto token = generateVerificationToken();
  if (!token) return errors::Fail(errors::Wrap("failed to generate reset token", token.error()));
  auto saved =
      customers_.Update(customer->ID, {{Column::PasswordResetToken, hashToken(*token)},
                                       {Column::PasswordResetExpires, now + std::chrono::hours(1)},
                                       {Column::LastPasswordResetRequest, now}});
  if (!saved) return errors::Fail(errors::Wrap("failed to save reset token", saved.error()));
  (void)email_->SendPasswordResetEmail(customer->Email, *token, base_url_,
                                       LangOrEnglish(customer->Lang));
  return {};
}

errors::Status AuthService::ResetPassword(std::string_view token, std::string_view password) const {
  if (!TokenShaped(token)) return errors::Fail(re::ErrInvalidResetToken);
  const std::string hash = hashToken(token);
  auto customer = customers_.FindBy(Column::PasswordResetToken, hash);
  if (!customer) return errors::Fail(LookupError(customer.error(), re::ErrInvalidResetToken));
  if (!customer->PasswordResetExpires || *customer->PasswordResetExpires < sql::Now()) {
    return errors::Fail(re::ErrResetTokenExpired);
  }
  if (!validatePassword(password)) return errors::Fail(re::ErrInvalidPassword);
  auto hashed = hashPassword(password);
  if (!hashed) return errors::Fail(errors::Wrap("failed to hash password", hashed.error()));
  auto updated = customers_.Update(customer->ID,
                                   {{Column::Password, *hashed},
                                    {Column::PasswordResetToken, ""},
                                    {Column::PasswordResetExpires, nullptr}},
                                   Assignment{Column::PasswordResetToken, hash});
  if (!updated) return errors::Fail(errors::Wrap("failed to update password", updated.error()));
  if (*updated != 1) return errors::Fail(re::ErrInvalidResetToken);
  RevokeAllRefreshTokens(customer->ID);
  return {};
}

}  // namespace authService
