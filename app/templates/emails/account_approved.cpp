/*
 * Builds the mail telling a person that their account is approved: the lambda fills the letter
 * while Card runs, and one translated title serves as both document title and heading.
 */
#include "app/templates/emails/emails.hpp"
#include "app/templates/emails/parts.hpp"
#include "app/utils/i18n/i18n.hpp"

namespace emails {
namespace {

void ApprovedBody(Letter& w, uint64_t lang, const EmailAccountApprovedData& d) {
  w.Paragraph(Greeting(lang, d.Name));
  w.Paragraph(i18n::T___(lang, "email.email_account_approved_message"));
  w.Button(d.SignInURL, i18n::T___(lang, "email.email_account_approved_button"));
  w.CopyLink(i18n::T___(lang, "email.email_or_copy"), d.SignInURL);
}

}  // namespace

Rendered EmailAccountApprovedWrapper(const layout::EmailLayout<EmailAccountApprovedData>& l) {
  const std::string title = i18n::T___(l.LangID, "email.email_account_approved_title");
  // The lambda borrows l, so it is good only during this call.
  return Card(
      title, title, [&](Letter& w) { ApprovedBody(w, l.LangID, l.Data); },
      FooterText(l.LangID, l.Year, l.Shop));
}

}  // namespace emails
