#pragma once
// The messages: address verification, password reset, the administrator's new-user notification
// and the account's approval, each as the HTML document in the shared layout and its plain-text
// form.

#include <string>

#include "app/templates/emails/letter.hpp"
#include "app/templates/layout/layout.hpp"

namespace emails {

struct EmailVerificationData {
  std::string VerificationURL;
  std::string Name;  // the person's; empty: the greeting has none
};

struct EmailPasswordResetData {
  std::string ResetURL;
  std::string Name;
};

struct EmailAdminNotificationData {
  std::string UserName;
  std::string UserEmail;
  std::string BaseURL;
  // New accounts wait for approval: the message asks for it and leads to those accounts.
  bool ApprovalRequired = false;
};

struct EmailAccountApprovedData {
  std::string SignInURL;
  std::string Name;
};

Rendered EmailVerificationWrapper(const layout::EmailLayout<EmailVerificationData>& l);
Rendered EmailPasswordResetWrapper(const layout::EmailLayout<EmailPasswordResetData>& l);
Rendered EmailAdminNotificationWrapper(const layout::EmailLayout<EmailAdminNotificationData>& l);
Rendered EmailAccountApprovedWrapper(const layout::EmailLayout<EmailAccountApprovedData>& l);

// The notification's subject (also its title and heading).
std::string AdminNotificationSubject(uint64_t langID, bool approvalRequired);

}  // namespace emails
