/*
 * Renders the address verification message in the recipient's language: greeting, explanation,
 * button, the address as text, and closing notes. The wrapper supplies the frame, card and
 * translated footer.
 */
#include "app/templates/emails/emails.hpp"
#include "app/templates/emails/parts.hpp"
#include "app/utils/i18n/i18n.hpp"

namespace emails {
namespace {

void VerificationBody(html::Writer& w, uint64_t lang, const EmailVerificationData& d) {
  // The greeting stands in the body because the card's heading already shows the title.
  Paragraph(w, i18n::T___(lang, "email.email_greeting"));
  Paragraph(w, i18n::T___(lang, "email.email_verification_message1"));
  CenteredButton(w, d.VerificationURL, i18n::T___(lang, "email.email_verify_button"));
  Paragraph(w, i18n::T___(lang, "email.email_or_copy"));
  LinkBlock(w, d.VerificationURL);
  w.Raw("<p><strong>");
  w.Text(i18n::T___(lang, "email.email_verification_note"));
  w.Raw("</strong></p>");
  Paragraph(w, i18n::T___(lang, "email.email_ignore"));
}

}  // namespace

void EmailVerificationWrapper(html::Writer& w,
                              const layout::EmailLayout<EmailVerificationData>& l) {
  // Looked up once and used for both the document title and the card's heading. The local outlives
  // the lambdas that refer to it, since Base runs them before returning.
  const std::string title = i18n::T___(l.LangID, "email.email_verification_title");
  layout::Base(w, title, [&](html::Writer& w) {
    Card(
        w, title, [&](html::Writer& w) { VerificationBody(w, l.LangID, l.Data); },
        [&](html::Writer& w) { TranslatedFooter(w, l.LangID); });
  });
}

}  // namespace emails
