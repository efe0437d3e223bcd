#include <chrono>
#include <optional>

#include "app/service/authService/authService.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/log/log.hpp"

namespace authService {
namespace {

// A verification e-mail that is due: the account's address, the raw token, the language.
struct VerificationMail {
  std::string To;
  std::string Token;
  std::string Lang;
};

// The e-mail due for the address, if any, with its new token stored in place of the old one.
errors::Result<std::optional<VerificationMail>> Claim(const AuthService& service,
                                                      std::string_view email) {
  const Customers& customers = service.customers();
  auto customer = customers.FindBy(Column::Email, email);
  if (!customer) {
    if (errors::Is(customer.error(), sql::ErrRecordNotFound)) return std::nullopt;
    return errors::Fail(errors::Wrap("database error", customer.error()));
  }
  if (!customer->IsActive || customer->EmailVerified ||
      customer->Provider != model::kProviderLocal) {
    return std::nullopt;
  }
  auto token = AuthService::generateVerificationToken();
  if (!token) {
    return errors::Fail(errors::Wrap("failed to generate verification token", token.error()));
  }
  const sql::Time now = sql::Now();
  // Guarded by the token read above: of concurrent requests one wins and mails, and an account
  // verified in between (which clears the token) gets nothing. An account that never had a
  // token is guarded by its flag instead.
  const Assignment guard = customer->EmailVerificationToken.empty()
                               ? Assignment{Column::EmailVerified, false}
                               : Assignment{Column::EmailVerificationToken,
                                            customer->EmailVerificationToken};
  auto saved = customers.Update(
      customer->ID,
      {{Column::EmailVerificationToken, hashToken(*token)},
       {Column::EmailVerificationExpires, now + std::chrono::hours(24)}},
      guard);
  if (!saved) return errors::Fail(errors::Wrap("failed to save verification token", saved.error()));
  if (*saved != 1) return std::nullopt;
  return VerificationMail{customer->Email, std::move(*token),
                          customer->Lang.empty() ? "en" : customer->Lang};
}

}  // namespace

errors::Status AuthService::ResendVerificationEmail(std::string_view email,
                                                   std::string_view client) const {
  if (auto counted = throttle_.CountRequest(client); !counted) return counted;
  // On a sender thread, which then sends the message itself.
  return email_->Later(email, [service = *this, address = std::string(email)](
                                  const emailService::EmailService& sender) -> errors::Status {
    auto mail = Claim(service, address);
    if (!mail) {
      logging::Printf("Resend verification error: {}", mail.error().What());
      return errors::Fail(mail.error());
    }
    if (!*mail) return {};
    return sender.SendVerificationEmail((*mail)->To, (*mail)->Token, service.baseURL(),
                                        (*mail)->Lang);
  });
}

errors::Status AuthService::ResendVerification(const model::Customer& customer) const {
  auto mail = Claim(*this, customer.Email);
  if (!mail) return errors::Fail(mail.error());
  if (!*mail) return errors::Fail(responseErrors::ErrVerificationNotPending);
  return email_->SendVerificationEmail((*mail)->To, (*mail)->Token, base_url_, (*mail)->Lang);
}

}  // namespace authService
