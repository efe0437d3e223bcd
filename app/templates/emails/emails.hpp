#pragma once
// The three HTML messages: address verification, password reset and the administrator's
// new-user notification, each wrapped in the shared layout.

#include <string>

#include "app/templates/layout/layout.hpp"
#include "lib/html/html.hpp"

namespace emails {

struct EmailVerificationData {
  std::string VerificationURL;
};

struct EmailPasswordResetData {
  std::string ResetURL;
};

struct EmailAdminNotificationData {
  std::string UserName;
  std::string UserEmail;
  std::string BaseURL;
};

void EmailVerificationWrapper(html::Writer& w, const layout::EmailLayout<EmailVerificationData>& l);
void EmailPasswordResetWrapper(html::Writer& w,
                               const layout::EmailLayout<EmailPasswordResetData>& l);
void EmailAdminNotificationWrapper(html::Writer& w,
                                   const layout::EmailLayout<EmailAdminNotificationData>& l);

}  // namespace emails
