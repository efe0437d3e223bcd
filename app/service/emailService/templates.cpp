/*
 * Renders the HTML bodies of the e-mails. Each method gives a fresh writer to its template and
 * takes the finished text out, so calls share no state. The caller chooses the language of the
 * messages to users, while the administrator's language is fixed.
 */
#include "app/service/emailService/emailService.hpp"
#include "app/templates/emails/emails.hpp"

namespace emailService {
namespace {

// The administrator's messages are titled in this language whatever the user's language.
constexpr uint64_t kAdminLangID = 2;

}  // namespace

std::string EmailService::verificationEmailTemplate(std::string_view verificationURL,
                                                    uint64_t langID) const {
  html::Writer w;
  emails::EmailVerificationWrapper(w, {langID, {std::string(verificationURL)}});
  return w.Take();
}

std::string EmailService::passwordResetEmailTemplate(std::string_view resetURL,
                                                     uint64_t langID) const {
  html::Writer w;
  emails::EmailPasswordResetWrapper(w, {langID, {std::string(resetURL)}});
  return w.Take();
}

std::string EmailService::newUserAdminNotificationTemplate(std::string_view userEmail,
                                                           std::string_view userName,
                                                           std::string_view baseURL) const {
  html::Writer w;
  // The template takes name, address and base URL, while the parameters begin with the address.
  // All are strings, so a swap would compile and show them in the wrong places.
  emails::EmailAdminNotificationWrapper(
      w, {kAdminLangID, {std::string(userName), std::string(userEmail), std::string(baseURL)}});
  return w.Take();
}

}  // namespace emailService
