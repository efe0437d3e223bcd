/*
 * Builds the message about a new account in two variants: ApprovalRequired switches title,
 * message, action line, button label and link together, so the letter either asks for approval or
 * merely informs. The wrapper takes its title and heading from AdminNotificationSubject, which is
 * also exposed to callers, so the subject and the letter cannot drift apart.
 */
#include "app/templates/emails/emails.hpp"
#include "app/templates/emails/parts.hpp"
#include "app/utils/i18n/i18n.hpp"

namespace emails {
namespace {

// The accounts page, opened on the accounts that wait when approval is on.
std::string AccountsLink(const EmailAdminNotificationData& d) {
  // BaseURL is joined as it stands and the path brings its own slash, so a base ending in one
  // would give a double slash.
  return d.BaseURL + (d.ApprovalRequired ? "/admin/users?filter=awaiting_approval" : "/admin/users");
}

void AdminNotificationBody(Letter& w, uint64_t lang, const EmailAdminNotificationData& d) {
  const bool approval = d.ApprovalRequired;
  // Greets without a name, since d.UserName is the new account's and not the reader's.
  w.Paragraph(i18n::T___(lang, "email.email_greeting"));
  w.Paragraph(i18n::T___(lang, approval ? "email.email_admin_approval_message"
                                        : "email.email_admin_notification_message"));
  w.Details(i18n::T___(lang, "email.email_admin_details"),
            {{i18n::T___(lang, "email.email_admin_name"), d.UserName},
             {i18n::T___(lang, "email.email_admin_email"), d.UserEmail}});
  w.Paragraph(i18n::T___(lang, approval ? "email.email_admin_approval_action"
                                        : "email.email_admin_notification_action"));
  w.Button(AccountsLink(d), i18n::T___(lang, approval ? "email.email_admin_approval_button"
                                                      : "email.email_admin_notification_button"));
}

}  // namespace

std::string AdminNotificationSubject(uint64_t langID, bool approvalRequired) {
  return i18n::T___(langID, approvalRequired ? "email.email_admin_approval_title"
                                             : "email.email_admin_notification_title");
}

Rendered EmailAdminNotificationWrapper(const layout::EmailLayout<EmailAdminNotificationData>& l) {
  const std::string title = AdminNotificationSubject(l.LangID, l.Data.ApprovalRequired);
  return Card(
      title, title, [&](Letter& w) { AdminNotificationBody(w, l.LangID, l.Data); },
      FooterText(l.LangID, l.Year, l.Shop));
}

}  // namespace emails
