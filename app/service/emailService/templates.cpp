/*
 * Renders the service's e-mails without sending them. Each template method copies its arguments
 * into the data struct of one e-mail, letter puts the language, year and shop name around it, and
 * the matching wrapper renders the result. The new-user notification takes its language from the
 * configuration; the other e-mails are given a language id.
 */
#include <ctime>

#include "app/service/emailService/emailService.hpp"
#include "lib/tz/tz.hpp"

namespace emailService {
namespace {

// The notification's language when EMAIL_ADMIN_LANG names none, as it always was.
constexpr uint64_t kAdminLangID = 2;

// The footer's year: the local calendar's, now.
int ThisYear() {
  // tm_year counts from 1900, so 125 gives 2025. Read for each letter, so a process running over
  // New Year needs no restart.
  return tz::Local(std::time(nullptr)).tm_year + 1900;
}

}  // namespace

// D is deduced from the data struct passed in. The template's body is visible only in this source
// file, so a call with a new D from elsewhere would not link.
template <class D>
layout::EmailLayout<D> EmailService::letter(uint64_t langID, D data) const {
  return {.LangID = langID, .Data = std::move(data), .Year = ThisYear(),
          .Shop = letterhead_.shop_name};
}

uint64_t EmailService::adminLangID() const {
  // An empty setting gives 2 without a lookup; any other value goes through getLangID on each
  // call.
  return config_.AdminLang.empty() ? kAdminLangID : getLangID(config_.AdminLang);
}

emails::Rendered EmailService::verificationEmailTemplate(std::string_view verificationURL,
                                                         uint64_t langID,
                                                         std::string_view name) const {
  // The views are copied into strings, so the letter does not depend on the caller's buffers. An
  // empty name is passed on as it is.
  return emails::EmailVerificationWrapper(
      letter(langID, emails::EmailVerificationData{std::string(verificationURL), std::string(name)}));
}

emails::Rendered EmailService::passwordResetEmailTemplate(std::string_view resetURL,
                                                          uint64_t langID,
                                                          std::string_view name) const {
  return emails::EmailPasswordResetWrapper(
      letter(langID, emails::EmailPasswordResetData{std::string(resetURL), std::string(name)}));
}

emails::Rendered EmailService::newUserAdminNotificationTemplate(std::string_view userEmail,
                                                                std::string_view userName,
                                                                std::string_view baseURL) const {
  return adminNotification(userEmail, userName, baseURL, adminLangID());
}

emails::Rendered EmailService::adminNotification(std::string_view userEmail,
                                                 std::string_view userName,
                                                 std::string_view baseURL, uint64_t langID) const {
  // The data struct takes the name before the address, the reverse of this method's parameters.
  // Both are strings, so swapping them would still compile.
  return emails::EmailAdminNotificationWrapper(
      letter(langID, emails::EmailAdminNotificationData{
                                std::string(userName), std::string(userEmail),
                                std::string(baseURL), letterhead_.approval_required}));
}

emails::Rendered EmailService::accountApprovedEmailTemplate(std::string_view signInURL,
                                                           uint64_t langID,
                                                           std::string_view name) const {
  // The sign-in address must arrive complete: it goes into the data unchanged.
  return emails::EmailAccountApprovedWrapper(
      letter(langID, emails::EmailAccountApprovedData{std::string(signInURL), std::string(name)}));
}

}  // namespace emailService
