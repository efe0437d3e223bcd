/*
 * Renders the message that tells the administrator about a newly registered user. The wrapper
 * nests the body and footer in the card and the card in the document frame, each writing into the
 * same writer in document order.
 */
#include "app/templates/emails/emails.hpp"
#include "app/templates/emails/parts.hpp"
#include "app/utils/i18n/i18n.hpp"

namespace emails {
namespace {

// <p><strong>label</strong> value</p>
void Detail(html::Writer& w, std::string_view label, std::string_view value) {
  w.Raw("<p><strong>");
  // Written without escaping, so a label has to be a fixed text; the value comes from the user's
  // data and goes through Text.
  w.Raw(label);
  w.Raw("</strong> ");
  w.Text(value);
  w.Raw("</p>");
}

// Written for the administrator in fixed English.
void AdminNotificationBody(html::Writer& w, const EmailAdminNotificationData& d) {
  w.Raw("<p>Hello Administrator,</p>");
  w.Raw("<p>A new user has completed their registration and requires repository access.</p>");
  w.Raw("<div class=\"info-box\"><strong>User Details:</strong>");
  Detail(w, "Name:", d.UserName);
  Detail(w, "Email:", d.UserEmail);
  w.Raw("</div>");
  w.Raw("<p>Please assign the appropriate repositories to this user in the admin panel.</p>");
  // BaseURL is joined as it is: one that ends in a slash would give a path starting with two.
  CenteredButton(w, d.BaseURL + "/admin/users", "Go to Admin Panel");
}

// Writes text only, since Card has already opened the footer's paragraph and closes it afterwards.
void RightsFooter(html::Writer& w) {
  w.Raw(kFooterStart);
  w.Raw("All rights reserved.");
}

}  // namespace

// Only the document title is translated.
void EmailAdminNotificationWrapper(html::Writer& w,
                                   const layout::EmailLayout<EmailAdminNotificationData>& l) {
  layout::Base(w, i18n::T___(l.LangID, "email.email_admin_notification_title"),
               [&](html::Writer& w) {
                 Card(
                     w, "New User Registration",
                     [&](html::Writer& w) { AdminNotificationBody(w, l.Data); }, RightsFooter);
               });
}

}  // namespace emails
