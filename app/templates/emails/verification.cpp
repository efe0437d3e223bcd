/*
 * Builds the address verification mail: the wrapper uses one translated title for document and
 * heading, and the body greets the person before asking them to confirm.
 */
#include "app/templates/emails/emails.hpp"
#include "app/templates/emails/parts.hpp"
#include "app/utils/i18n/i18n.hpp"

namespace emails {
namespace {

void VerificationBody(Letter& w, uint64_t lang, const EmailVerificationData& d) {
  w.Paragraph(Greeting(lang, d.Name));
  w.Paragraph(i18n::T___(lang, "email.email_verification_message1"));
  w.Button(d.VerificationURL, i18n::T___(lang, "email.email_verify_button"));
  // Repeats the button's address, so both must be given the same URL; the text form gets it from
  // the button alone.
  w.CopyLink(i18n::T___(lang, "email.email_or_copy"), d.VerificationURL);
  w.Strong(i18n::T___(lang, "email.email_verification_note"));
  w.Paragraph(i18n::T___(lang, "email.email_ignore"));
}

}  // namespace

Rendered EmailVerificationWrapper(const layout::EmailLayout<EmailVerificationData>& l) {
  const std::string title = i18n::T___(l.LangID, "email.email_verification_title");
  return Card(
      title, title, [&](Letter& w) { VerificationBody(w, l.LangID, l.Data); },
      FooterText(l.LangID, l.Year, l.Shop));
}

}  // namespace emails
