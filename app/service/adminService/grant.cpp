// -grant-admin: the first administrator, made from the command line.

#include "app/service/adminService/adminService.hpp"
#include "app/utils/responseErrors/response_errors.hpp"

namespace adminService {

errors::Result<AdminService::Granted> AdminService::GrantFromCommandLine(
    std::string_view email) const {
  namespace re = responseErrors;
  auto customer = customers_.FindBy(authService::Column::Email, email);
  if (!customer) return errors::Fail(db::LookupError(customer.error(), re::ErrAccountNotFound));
  if (!customer->EmailVerified) return errors::Fail(re::ErrEmailNotVerified);
  if (!customer->IsActive) return errors::Fail(re::ErrUserInactive);
  const bool was_admin = customer->IsAdmin();
  // Approved too, so that the administrator is never held at the restricted group's approval
  // step, whatever AUTH_REQUIRE_APPROVAL says later.
  for (Action action : {Action::kGrantAdmin, Action::kApprove}) {
    if (auto done = Act(Actor::CommandLine(), customer->ID, action); !done) {
      return errors::Fail(done.error());
    }
  }
  auto account = GetAccount(customer->ID);
  if (!account) return errors::Fail(account.error());
  return Granted{.account = std::move(*account), .changed = !was_admin};
}

}  // namespace adminService
