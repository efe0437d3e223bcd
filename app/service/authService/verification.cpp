#include <chrono>
#include <optional>

#include "app/service/authService/authService.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/log/log.hpp"

namespace authService {
namespace {

// A verification e-mail that is due: the account's address, the raw token, the language, the
// person's name.
struct VerificationMail {
  std::string To;
  std::string Token;
  std::string Lang;
  std::string Name;
};

// The e-mail due for the address, if any, with its new token stored in place of the old one.
// None within `spacing` of the last link sent (0: no spacing).
errors::Result<std::optional<VerificationMail>> Claim(const AuthService& service,
                                                      std::string_view email,
                                                      std::chrono::nanoseconds spacing) {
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
  const sql::Time now = sql::Now();
  // The last link went out a lifetime before its expiry.
  const std::optional<sql::Time>& expires = customer->EmailVerificationExpires;
  if (spacing.count() > 0 && expires &&
      now < *expires - kVerificationLifetime +
                std::chrono::duration_cast<std::chrono::microseconds>(spacing)) {
    return std::nullopt;
  }
  auto token = AuthService::generateVerificationToken();
  if (!token) {
    return errors::Fail(errors::Wrap("failed to generate verification token", token.error()));
  }
  // Guarded by the token and expiry read above, in the one statement that decides: of
  // concurrent requests, on any instance, one wins and mails (the others find the new expiry,
  // and with it the spacing, changed), and an account verified in between (which clears both)
  // gets nothing. An account that never had a token is guarded by its flag too.
  const Assignment token_guard = customer->EmailVerificationToken.empty()
                                     ? Assignment{Column::EmailVerified, false}
                                     : Assignment{Column::EmailVerificationToken,
                                                  customer->EmailVerificationToken};
  auto saved = customers.Update(
      customer->ID,
      {{Column::EmailVerificationToken, hashToken(*token)},
       {Column::EmailVerificationExpires, now + kVerificationLifetime}},
      {token_guard, Assignment{Column::EmailVerificationExpires, sql::Value(expires)}});
  if (!saved) return errors::Fail(errors::Wrap("failed to save verification token", saved.error()));
  if (*saved != 1) return std::nullopt;
  return VerificationMail{customer->Email, std::move(*token),
                          customer->Lang.empty() ? "en" : customer->Lang, customer->PersonName()};
}

}  // namespace

errors::Status AuthService::ResendVerificationEmail(std::string_view email,
                                                   std::string_view client) const {
  if (auto counted = throttle_.CountRequest(client); !counted) return counted;
  // On a sender thread, which then sends the message itself.
  return email_->Later(email, [service = *this, address = std::string(email)](
                                  const emailService::EmailService& sender) -> errors::Status {
    auto mail = Claim(service, address, service.config().VerificationResendSpacing);
    if (!mail) {
      logging::Printf("Resend verification error: {}", mail.error().What());
      return errors::Fail(mail.error());
    }
    if (!*mail) return {};
    return sender.SendVerificationEmail((*mail)->To, (*mail)->Token, service.baseURL(),
                                        (*mail)->Lang, (*mail)->Name);
  });
}

errors::Status AuthService::ResendVerification(const model::Customer& customer) const {
  // An administrator's request is not spaced: it is one person's deliberate act.
  auto mail = Claim(*this, customer.Email, std::chrono::nanoseconds(0));
  if (!mail) return errors::Fail(mail.error());
  if (!*mail) return errors::Fail(responseErrors::ErrVerificationNotPending);
  return email_->SendVerificationEmail((*mail)->To, (*mail)->Token, base_url_, (*mail)->Lang,
                                       (*mail)->Name);
}

}  // namespace authService
