/*
 * Takes a local account from sign-up through e-mail verification to its first session, and
 * replaces a forgotten password. A one-use token travels raw in an e-mail while the row holds only
 * its hash; when the token comes back it is hashed again to find the row. Using it up is an update
 * guarded by that same hash, so the number of changed rows tells the winner from a late or
 * repeated use. CompleteRegistration and ResetPassword wrap a private method of the same name: the
 * wrapper asks the throttle first and reports refused guesses to it, and the private method does
 * the work.
 */
#include <chrono>

#include "app/db/db.hpp"
#include "app/service/authService/authService.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/crypto/crypto.hpp"
#include "lib/log/log.hpp"

namespace authService {
namespace {

namespace re = responseErrors;

using db::LookupError;

std::string_view LangOrEnglish(std::string_view lang) { return lang.empty() ? "en" : lang; }

// Tokens this service makes are 64 lowercase hexadecimal characters; anything else is unknown
// without asking the database.
bool TokenShaped(std::string_view token) {
  // 32 random bytes written as hexadecimal give 2 x 32 = 64 characters, so a link cut to 63
  // characters or changed to upper case is refused here.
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

errors::Result<AccountSession> AuthService::GetUserForSession(uint64_t id,
                                                             uint64_t sessionID) const {
  // The cutoff goes into the read, so one query brings the account and the session and also tells
  // whether the last activity is old enough to be written again.
  auto found = customers_.FindWithSession(id, sessionID, sql::Now() - kActivityResolution);
  if (!found) return errors::Fail(LookupError(found.error(), re::ErrUserNotFound));
  // Incidental to the request: a failed write leaves the last activity a little older.
  if (found->ActivityDue) (void)sessions_.Active(sessionID);
  return found;
}

errors::Status AuthService::Register(const model::RegisterRequest& req,
                                     std::string_view client) const {
  // Counted before any check, so attempts refused further down use up the client's limit too.
  if (auto counted = throttle_.CountRequest(client); !counted) return counted;
  // A lookup that fails for any reason passes as a free address here; the duplicate error from
  // Create below is what finally settles it.
  if (customers_.FindBy(Column::Email, req.Email)) return errors::Fail(re::ErrEmailExists);
  if (req.Password != req.ConfirmPassword) return errors::Fail(re::ErrPasswordsDoNotMatch);
  if (!validatePassword(req.Password)) return errors::Fail(re::ErrInvalidPassword);
  // Before the costly hash: the code goes into the e-mailed links' paths.
  auto lang = signUpLanguage(req.Lang);
  if (!lang) return errors::Fail(lang.error());
  auto hash = hashPassword(req.Password);
  if (!hash) return errors::Fail(errors::Wrap("failed to hash password", hash.error()));
  auto token = generateVerificationToken();
  if (!token) {
    return errors::Fail(errors::Wrap("failed to generate verification token", token.error()));
  }
  // Only the hash is stored, so reading the table yields no working link. The expiry is set from
  // the present: a sign-up at 10:00 on Monday can be completed until 10:00 on Tuesday.
  model::Customer customer{
      .Email = req.Email,
      .Password = std::move(*hash),
      .FirstName = req.FirstName,
      .LastName = req.LastName,
      .Role = std::string(model::kRoleUser),
      .Provider = std::string(model::kProviderLocal),
      .EmailVerified = false,
      .EmailVerificationToken = hashToken(*token),
      .EmailVerificationExpires = sql::Now() + kVerificationLifetime,
      .Lang = *lang,
  };
  if (auto created = customers_.Create(customer); !created) {
    // Another registration of the address was stored first.
    if (errors::Is(created.error(), sql::ErrDuplicateEntry)) return errors::Fail(re::ErrEmailExists);
    // The row was not stored: the person may try again, which a 500 would not say.
    return errors::Fail(re::Unavailable(errors::Wrap("failed to create user", created.error())));
  }
  // Has to follow Create, which fills in the ID. Its failure is not reported, and the account then
  // simply counts as awaiting approval.
  recordApproval(customer.ID);
  // The raw token leaves only in the e-mail's link; a send that fails changes nothing here.
  (void)email_->SendVerificationEmail(customer.Email, *token, base_url_, LangOrEnglish(*lang),
                                      customer.PersonName());
  return {};
}

// The result is the language table's own spelling of the code, not the text of the request, so
// only a known code reaches the links. An empty language skips the lookup and is stored empty; the
// e-mail then falls back to "en".
errors::Result<std::string> AuthService::signUpLanguage(std::string_view lang) const {
  if (lang.empty()) return std::string();
  auto found = languages_.GetByISOCode(lang);
  if (!found) return errors::Fail(LookupError(found.error(), re::ErrUnknownLanguage));
  if (!found->Active) return errors::Fail(re::ErrUnknownLanguage);
  return found->ISOCode;
}

errors::Result<Session> AuthService::CompleteRegistration(
    const model::CompleteRegistrationRequest& req, std::string_view client,
    std::string_view userAgent) const {
  // Checked before the token is touched: without a signing key the token would be used up and no
  // session could follow.
  if (auto ok = requireSecret(); !ok) return errors::Fail(ok.error());
  if (auto admitted = throttle_.AdmitClient(client); !admitted) {
    return errors::Fail(admitted.error());
  }
  auto session = completeRegistration(req, {.client = client, .userAgent = userAgent});
  // Only errors that RefusedGuess picks out are held against the client; a success or another kind
  // of failure is not.
  if (!session && RefusedGuess(session.error())) throttle_.ClientFailed(client);
  return session;
}

errors::Result<Session> AuthService::completeRegistration(
    const model::CompleteRegistrationRequest& req, SessionOrigin origin) const {
  if (!TokenShaped(req.Token)) return errors::Fail(re::ErrInvalidVerificationToken);
  const std::string hash = hashToken(req.Token);
  auto customer = customers_.FindByOneUseToken(Column::EmailVerificationToken, hash);
  if (!customer) {
    return errors::Fail(LookupError(customer.error(), re::ErrInvalidVerificationToken));
  }
  // An account without an expiry passes, unlike in resetPassword, and a token is still good at the
  // exact moment it expires.
  if (customer->EmailVerificationExpires && *customer->EmailVerificationExpires < sql::Now()) {
    return errors::Fail(re::ErrVerificationTokenExpired);
  }
  // is_active is left as it is: an account deactivated from outside stays deactivated. The
  // guard on the token makes one of several concurrent uses win.
  auto updated = customers_.Update(customer->ID,
                                   {{Column::EmailVerified, true},
                                    {Column::EmailVerificationToken, ""},
                                    {Column::EmailVerificationExpires, nullptr}},
                                   {Assignment{Column::EmailVerificationToken, hash}});
  if (!updated) return errors::Fail(errors::Wrap("failed to update user", updated.error()));
  // No row changed means the token was used or replaced between the read and this update, so the
  // caller gets the same answer as for an unknown token.
  if (*updated != 1) return errors::Fail(re::ErrInvalidVerificationToken);
  // Brings the copy in memory into line with the row just written, because the session below is
  // issued from this copy.
  customer->EmailVerified = true;
  customer->EmailVerificationToken.clear();
  customer->EmailVerificationExpires.reset();
  (void)email_->SendNewUserAdminNotification(customer->Email, customer->FullName(), base_url_);
  return issueSession(*customer, origin);
}

// An empty optional means that no e-mail is due and is not an error, so callers answer alike for
// an unknown address, an unsuitable account and a request made too soon.
errors::Result<std::optional<ResetMail>> AuthService::claimPasswordReset(
    std::string_view email) const {
  auto customer = customers_.FindBy(Column::Email, email);
  if (!customer) {
    if (errors::Is(customer.error(), sql::ErrRecordNotFound)) return std::nullopt;
    return errors::Fail(db::DatabaseError(customer.error()));
  }
  if (!customer->IsActive || !customer->EmailVerified ||
      customer->Provider != model::kProviderLocal) {
    return std::nullopt;
  }
  const sql::Time now = sql::Now();
  // One request an hour for each account: after one at 10:00, another at 10:59 is dropped and one
  // at 11:00 goes through. An account that never asked has no time stored and passes.
  if (customer->LastPasswordResetRequest &&
      now - *customer->LastPasswordResetRequest < std::chrono::hours(1)) {
    return std::nullopt;
  }
  auto token = generateVerificationToken();
  if (!token) return errors::Fail(errors::Wrap("failed to generate reset token", token.error()));
  // Guarded by the request time that was read: of concurrent requests one writes its token,
  // and only that one sends.
  auto saved = customers_.Update(customer->ID,
                                 {{Column::PasswordResetToken, hashToken(*token)},
                                  {Column::PasswordResetExpires, now + std::chrono::hours(1)},
                                  {Column::LastPasswordResetRequest, now}},
                                 {Assignment{Column::LastPasswordResetRequest,
                                             sql::Value(customer->LastPasswordResetRequest)}});
  if (!saved) return errors::Fail(errors::Wrap("failed to save reset token", saved.error()));
  // A concurrent request changed the stored time first. The token made here was never written, so
  // it is dropped and nothing is sent for it.
  if (*saved != 1) return std::nullopt;
  return ResetMail{.To = customer->Email,
                   .Token = std::move(*token),
                   .Lang = std::string(LangOrEnglish(customer->Lang)),
                   .Name = customer->PersonName()};
}

errors::Status AuthService::RequestPasswordReset(std::string_view email) const {
  auto mail = claimPasswordReset(email);
  if (!mail) return errors::Fail(mail.error());
  // The token and the request time are already stored, so a send that fails still uses up the
  // hour.
  if (*mail) {
    (void)email_->SendPasswordResetEmail((*mail)->To, (*mail)->Token, base_url_, (*mail)->Lang,
                                         (*mail)->Name);
  }
  return {};
}

// The job can outlive the request, so the lambda owns a copy of the service and of the address; a
// captured view could point at freed memory by the time it runs.
errors::Status AuthService::RequestPasswordResetLater(std::string_view email,
                                                      std::string_view client) const {
  if (auto counted = throttle_.CountRequest(client); !counted) return counted;
  // On a sender thread, which then sends the message itself.
  return email_->Later(
      email,
      [service = *this,
       address = std::string(email)](const emailService::EmailService& sender) -> errors::Status {
        auto mail = service.claimPasswordReset(address);
        if (!mail) {
          // The client has had its reply by now, so the log is where this failure is recorded.
          logging::Printf("Password reset request error: {}", mail.error().What());
          return errors::Fail(mail.error());
        }
        if (!*mail) return {};
        return sender.SendPasswordResetEmail((*mail)->To, (*mail)->Token, service.baseURL(),
                                             (*mail)->Lang, (*mail)->Name);
      });
}

errors::Status AuthService::ResetPassword(std::string_view token, std::string_view password,
                                          std::string_view client) const {
  // No signing key is required here, since a reset issues no session.
  if (auto admitted = throttle_.AdmitClient(client); !admitted) return admitted;
  auto reset = resetPassword(token, password);
  if (!reset) {
    if (RefusedGuess(reset.error())) throttle_.ClientFailed(client);
    return errors::Fail(reset.error());
  }
  // The owner has the address back: an attack on it no longer blocks it.
  throttle_.ClearAddress(reset->Email);
  return {};
}

errors::Result<model::Customer> AuthService::resetPassword(std::string_view token,
                                                           std::string_view password) const {
  if (!TokenShaped(token)) return errors::Fail(re::ErrInvalidResetToken);
  const std::string hash = hashToken(token);
  auto customer = customers_.FindByOneUseToken(Column::PasswordResetToken, hash);
  if (!customer) return errors::Fail(LookupError(customer.error(), re::ErrInvalidResetToken));
  // A missing expiry counts as expired, so a reset token without a time limit is never accepted.
  if (!customer->PasswordResetExpires || *customer->PasswordResetExpires < sql::Now()) {
    return errors::Fail(re::ErrResetTokenExpired);
  }
  // Checked after the token but before it is used up: a person whose new password is refused can
  // try again with the same link, and the costly hash is computed only for a live token.
  if (!validatePassword(password)) return errors::Fail(re::ErrInvalidPassword);
  auto hashed = hashPassword(password);
  if (!hashed) return errors::Fail(errors::Wrap("failed to hash password", hashed.error()));
  auto updated = customers_.Update(customer->ID,
                                   {{Column::Password, *hashed},
                                    {Column::PasswordResetToken, ""},
                                    {Column::PasswordResetExpires, nullptr}},
                                   {Assignment{Column::PasswordResetToken, hash}});
  if (!updated) return errors::Fail(errors::Wrap("failed to update password", updated.error()));
  // The new password and the cleared token are written in one statement, so a use that loses the
  // race changes neither.
  if (*updated != 1) return errors::Fail(re::ErrInvalidResetToken);
  // Comes after the password is stored; ended earlier, sessions could be started again with the
  // old password before the update.
  RevokeAllRefreshTokens(customer->ID);
  // This is the account as read before the update, with the old password hash and token still in
  // it; ResetPassword takes only the address from it.
  return customer;
}

}  // namespace authService
