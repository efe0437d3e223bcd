#pragma once
// Sends the service's e-mails (address verification, password reset, new-user notification,
// approval) over SMTP, one connection per message, in the recipient's language: each an HTML part with its
// plain-text form, a Date of its sending and a Message-ID made when it is queued.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/config/config.hpp"
#include "app/emailqueue/queue.hpp"
#include "app/service/langsService/lang_service.hpp"
#include "app/templates/emails/emails.hpp"
#include "lib/errors/errors.hpp"
#include "lib/smtp/smtp.hpp"

namespace emailService {

// Resolves a two-letter language code to the language's id; fails for an unknown code or when
// the lookup itself fails.
using LangLookup = std::function<errors::Result<uint64_t>(std::string_view isoCode)>;

// Stores a finished message for delivery later (the durable queue); `valid_for` is how long its
// link works.
using Enqueue = std::function<errors::Status(const emailqueue::Message& message,
                                             std::optional<std::chrono::seconds> valid_for)>;

// What the messages say beside the Email settings: the shop's name in every footer (APP_NAME),
// and whether new accounts wait for approval (AUTH_REQUIRE_APPROVAL), which the administrator's
// notification asks for.
struct Letterhead {
  std::string shop_name;
  bool approval_required = false;
};

class EmailService {
 public:
  // config must outlive the service. smtpOptions sets the trust store and time limits of the
  // SMTP client; the defaults (system trust store) are the production ones.
  // With `enqueue`, the messages below are stored through it and delivered by the queue's sender
  // (which calls SendEmail); without it they go to SMTP at once.
  EmailService(const config::EmailConfig& config, LangLookup langLookup,
               smtp::Options smtpOptions = {}, Enqueue enqueue = {}, Letterhead letterhead = {});

  // Delivers over SMTP now, dated now; `watch` is told when the message may have gone out. A
  // message without a text part goes as its HTML alone, and one without a Message-ID (queued
  // before they were made at queuing) gets one.
  errors::Status SendEmail(const emailqueue::Message& message, const smtp::Watch& watch = {}) const;
  // An HTML message.
  errors::Status SendEmail(std::string_view to, std::string_view subject, std::string_view body,
                           const smtp::Watch& watch = {}) const;
  // `name`: the person's, for the greeting; empty when not known.
  errors::Status SendVerificationEmail(std::string_view to, std::string_view token,
                                       std::string_view baseURL, std::string_view lang,
                                       std::string_view name = {}) const;
  errors::Status SendPasswordResetEmail(std::string_view to, std::string_view token,
                                        std::string_view baseURL, std::string_view lang,
                                        std::string_view name = {}) const;
  // Succeeds without sending anything when no administrator address is configured.
  errors::Status SendNewUserAdminNotification(std::string_view userEmail, std::string_view userName,
                                              std::string_view baseURL) const;

  // Tells the account that an administrator approved it, with a link to the sign-in page, in
  // the account's language.
  errors::Status SendAccountApprovedEmail(std::string_view to, std::string_view baseURL,
                                          std::string_view lang,
                                          std::string_view name = {}) const;

  // The configured administrator address (empty: notifications are not sent).
  const std::string& AdminAddress() const { return config_.AdminEmail; }
  // False when EMAIL_ENABLED is off: every send fails at once, which is no delivery failure.
  bool Enabled() const { return config_.Enabled; }

  // The renderers behind the messages; each returns the HTML document and its text form, with
  // this year and the shop's name in the footer.
  emails::Rendered verificationEmailTemplate(std::string_view verificationURL, uint64_t langID,
                                             std::string_view name = {}) const;
  emails::Rendered passwordResetEmailTemplate(std::string_view resetURL, uint64_t langID,
                                              std::string_view name = {}) const;
  emails::Rendered accountApprovedEmailTemplate(std::string_view signInURL, uint64_t langID,
                                               std::string_view name = {}) const;
  emails::Rendered newUserAdminNotificationTemplate(std::string_view userEmail,
                                                    std::string_view userName,
                                                    std::string_view baseURL) const;
  // The language of the administrator's notification: EMAIL_ADMIN_LANG's, else id 2.
  uint64_t adminLangID() const;

 private:
  // The code for a link's path and the language id of a message in `lang`: "" and a code the
  // language table does not know are "en".
  std::pair<std::string, uint64_t> linkLanguage(std::string_view lang) const;
  // Language id for a code; "" means "en", and any failure falls back to id 1.
  uint64_t getLangID(std::string_view isoCode) const;
  // Gives the message its Message-ID, then queues it when there is a queue, else delivers it now.
  errors::Status dispatch(emailqueue::Message message,
                          std::optional<std::chrono::seconds> valid_for) const;
  // A user message linking to baseURL/lang/page?token=...; subject and body in that language.
  template <class Render>
  errors::Status sendUserMessage(std::string_view to, std::string_view page, std::string_view token,
                                 std::string_view baseURL, std::string_view lang,
                                 std::string_view subjectKey, std::chrono::seconds valid_for,
                                 Render render) const;
  template <class D>
  layout::EmailLayout<D> letter(uint64_t langID, D data) const;
  emails::Rendered adminNotification(std::string_view userEmail, std::string_view userName,
                                     std::string_view baseURL, uint64_t langID) const;

  const config::EmailConfig& config_;
  LangLookup lang_lookup_;
  smtp::Options smtp_options_;
  Enqueue enqueue_;
  Letterhead letterhead_;
};

// The SMTP client's waits of the Email settings (a setting of zero or less keeps the default).
smtp::Options SMTPOptions(const config::EmailConfig& config);

// The service over the settings (which must outlive it), finding language ids through the
// language service.
EmailService NewEmailService(const config::Config& config, langsService::LangService langs,
                             Enqueue enqueue = {});

}  // namespace emailService
