// -grant-admin: the first administrator, made from the command line.

#include <string>

#include "app/service/adminService/adminService.hpp"
#include "app/utils/responseErrors/response_errors.hpp"

namespace adminService {
namespace {

// An address as the command line compares it: without surrounding blanks, ASCII letters in
// lower case, every other byte as it is (so an accented letter never equals a plain one).
std::string Canonical(std::string_view email) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const size_t first = email.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  email = email.substr(first, email.find_last_not_of(kBlanks) - first + 1);
  std::string out(email);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

}  // namespace

errors::Result<AdminService::Granted> AdminService::GrantFromCommandLine(
    std::string_view email) const {
  namespace re = responseErrors;
  // The table's collation folds case and accents and is unique under it, so it finds the one
  // candidate; the bytes then decide whether the address names it.
  const std::string wanted = Canonical(email);
  if (wanted.empty()) return errors::Fail(re::ErrAccountNotFound);
  auto customer = customers_.FindBy(authService::Column::Email, wanted);
  if (!customer) return errors::Fail(db::LookupError(customer.error(), re::ErrAccountNotFound));
  if (Canonical(customer->Email) != wanted) return errors::Fail(re::ErrAccountNotFound);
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
