/*
 * Builds the password reset mail. The greeting is the card's heading here and the translated title
 * goes to the document title alone, so the body starts straight with the message and must not
 * greet again.
 */
#include "app/templates/emails/emails.hpp"
#include "app/templates/emails/parts.hpp"
#include "app/utils/i18n/i18n.hpp"

namespace emails {
namespace {

void PasswordResetBody(Letter& w, uint64_t lang, const EmailPasswordResetData& d) {
  w.Paragraph(i18n::T___(lang, "email.email_password_reset_message1"));
  w.Button(d.ResetURL, i18n::T___(lang, "email.email_reset_button"));
  w.CopyLink(i18n::T___(lang, "email.email_or_copy"), d.ResetURL);
  w.Warning(i18n::T___(lang, "email.email_warning_title"),
            i18n::T___(lang, "email.email_password_reset_warning"));
  w.Paragraph(i18n::T___(lang, "email.email_ignore_reset"));
}

}  // namespace

Rendered EmailPasswordResetWrapper(const layout::EmailLayout<EmailPasswordResetData>& l) {
  // With an empty Name the heading falls back to the nameless greeting.
  return Card(
      i18n::T___(l.LangID, "email.email_password_reset_title"), Greeting(l.LangID, l.Data.Name),
      [&](Letter& w) { PasswordResetBody(w, l.LangID, l.Data); },
      FooterText(l.LangID, l.Year, l.Shop));
}

}  // namespace emails
