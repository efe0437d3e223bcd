/*
 * Composes the account messages and hands each to dispatch. A message with a token goes through
 * sendUserMessage, which settles the language, builds the link, renders and dispatches, in that
 * order. The approval and administrator messages carry no token and take their own shorter way to
 * dispatch. For one message a single language id picks both subject and body, so the two cannot
 * differ in language.
 */
#include <fmt/format.h>

#include "app/service/emailService/emailService.hpp"
#include "app/utils/i18n/i18n.hpp"
#include "lib/sql/sql.hpp"

namespace emailService {
namespace {

// How long the links work (the account service sets the same expiries).
constexpr std::chrono::seconds kVerificationValid = std::chrono::hours(24);
constexpr std::chrono::seconds kResetValid = std::chrono::hours(1);

}  // namespace

uint64_t EmailService::getLangID(std::string_view isoCode) const {
  if (isoCode.empty()) isoCode = "en";
  // A service built without a lookup function gives every code id 1, the same id a failed lookup
  // ends with.
  auto id = lang_lookup_ ? lang_lookup_(isoCode) : errors::Result<uint64_t>(1);
  return id ? *id : 1;
}

std::pair<std::string, uint64_t> EmailService::linkLanguage(std::string_view lang) const {
  if (lang.empty()) lang = "en";
  const errors::Result<uint64_t> known =
      lang_lookup_ ? lang_lookup_(lang) : errors::Result<uint64_t>(1);
  // A code the language table does not know (one stored before sign-up checked it) goes out as
  // English, never into the link's path; a failed lookup keeps the stored code.
  if (!known && errors::Is(known.error(), sql::ErrRecordNotFound)) lang = "en";
  // A known code keeps the id just found. An unknown "xx" has become "en" by now, and getLangID
  // looks that up. After a failed lookup of "de" the path keeps "de", while getLangID tries once
  // more and settles for id 1 if that fails too.
  return {std::string(lang), known ? *known : getLangID(lang)};
}

// With base B, code de, page verify-email and token ab12 the link is B/de/verify-email?token=ab12.
// Nothing is trimmed, so the base is expected without a closing slash.
template <class Render>
errors::Status EmailService::sendUserMessage(std::string_view to, std::string_view page,
                                             std::string_view token, std::string_view baseURL,
                                             std::string_view lang, std::string_view subjectKey,
                                             std::chrono::seconds valid_for, Render render) const {
  const auto [code, langID] = linkLanguage(lang);
  // Inserted as given: the callers pass the configured base and a hexadecimal token.
  std::string link = fmt::format("{}/{}/{}?token={}", baseURL, code, page, token);
  // Called before this method returns, which is why the callers' lambdas may hold the name as a
  // view.
  emails::Rendered r = render(link, langID);
  return dispatch({.to = std::string(to),
                   .subject = i18n::T___(langID, subjectKey),
                   .body = std::move(r.html),
                   .text = std::move(r.text)},
                  valid_for);
}

errors::Status EmailService::SendVerificationEmail(std::string_view to, std::string_view token,
                                                   std::string_view baseURL, std::string_view lang,
                                                   std::string_view name) const {
  return sendUserMessage(to, "verify-email", token, baseURL, lang,
                         "email.email_verification_subject", kVerificationValid,
                         [this, name](std::string_view link, uint64_t langID) {
                           return verificationEmailTemplate(link, langID, name);
                         });
}

errors::Status EmailService::SendPasswordResetEmail(std::string_view to, std::string_view token,
                                                    std::string_view baseURL, std::string_view lang,
                                                    std::string_view name) const {
  return sendUserMessage(to, "reset-password", token, baseURL, lang,
                         "email.email_password_reset_subject", kResetValid,
                         [this, name](std::string_view link, uint64_t langID) {
                           return passwordResetEmailTemplate(link, langID, name);
                         });
}

errors::Status EmailService::SendNewUserAdminNotification(std::string_view userEmail,
                                                          std::string_view userName,
                                                          std::string_view baseURL) const {
  // Checked before Enabled: without an administrator there is nothing to refuse.
  if (config_.AdminEmail.empty()) return {};
  // Taken from the settings and not from the new user's language, as the reader is the
  // administrator.
  const uint64_t langID = adminLangID();
  emails::Rendered r = adminNotification(userEmail, userName, baseURL, langID);
  // No lifetime goes along, unlike the 24 hours or one hour passed with the token links.
  return dispatch(
      {.to = config_.AdminEmail,
       .subject = emails::AdminNotificationSubject(langID, letterhead_.approval_required),
       .body = std::move(r.html),
       .text = std::move(r.text)},
      std::nullopt);
}

errors::Status EmailService::SendAccountApprovedEmail(std::string_view to,
                                                     std::string_view baseURL,
                                                     std::string_view lang,
                                                     std::string_view name) const {
  const auto [code, langID] = linkLanguage(lang);
  emails::Rendered r =
      accountApprovedEmailTemplate(fmt::format("{}/{}/sign-in", baseURL, code), langID, name);
  // The sign-in link holds no token that could expire, so the message is dispatched without a
  // lifetime.
  return dispatch({.to = std::string(to),
                   .subject = i18n::T___(langID, "email.email_account_approved_subject"),
                   .body = std::move(r.html),
                   .text = std::move(r.text)},
                  std::nullopt);
}

}  // namespace emailService
