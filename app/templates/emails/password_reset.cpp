/*
 * Renders the password reset message in the recipient's language. The language and the reset
 * address travel together in the layout value, and the wrapper hands both down to the body.
 */
#include "app/templates/emails/emails.hpp"
#include "app/templates/emails/parts.hpp"
#include "app/utils/i18n/i18n.hpp"

namespace emails {
namespace {

void PasswordResetBody(html::Writer& w, uint64_t lang, const EmailPasswordResetData& d) {
  Paragraph(w, i18n::T___(lang, "email.email_password_reset_message1"));
  CenteredButton(w, d.ResetURL, i18n::T___(lang, "email.email_reset_button"));
  Paragraph(w, i18n::T___(lang, "email.email_or_copy"));
  // The same address as the button's, so the user can copy it when the button does not work.
  LinkBlock(w, d.ResetURL);
  w.Raw("<div class=\"warning\"><strong>");
  w.Text(i18n::T___(lang, "email.email_warning_title"));
  w.Raw("</strong> ");
  w.Text(i18n::T___(lang, "email.email_password_reset_warning"));
  w.Raw("</div>");
  Paragraph(w, i18n::T___(lang, "email.email_ignore_reset"));
}

}  // namespace

void EmailPasswordResetWrapper(html::Writer& w,
                               const layout::EmailLayout<EmailPasswordResetData>& l) {
  // The lambdas capture `l` by reference, which holds because Base and Card run them before they
  // return. The title names the document, while the card's heading is the greeting.
  layout::Base(w, i18n::T___(l.LangID, "email.email_password_reset_title"), [&](html::Writer& w) {
    Card(
        w, i18n::T___(l.LangID, "email.email_greeting"),
        [&](html::Writer& w) { PasswordResetBody(w, l.LangID, l.Data); },
        [&](html::Writer& w) { TranslatedFooter(w, l.LangID); });
  });
}

}  // namespace emails
