/*
 * Builds two handlers that read the account from the request's locals and either answer an error
 * or pass on with c.Next(). Neither loads the account, so the step that stores it must run first.
 */
#include "app/delivery/middleware/admin.hpp"

#include "app/utils/locals/locals.hpp"
#include "app/utils/responseErrors/response_errors.hpp"

namespace middleware {

namespace re = responseErrors;

http::Handler RequireAdmin() {
  return [](http::Ctx& c) -> http::Result {
    const model::UserSession* user = locals::User(c);
    if (user == nullptr) return re::SendError(c, re::ErrNotAuthenticated);
    if (user->Role != model::kRoleAdmin) return re::SendError(c, re::ErrAdminRequired);
    return c.Next();
  };
}

http::Handler RequireApproval(authService::Approvals approvals, bool required) {
  return [approvals = std::move(approvals), required](http::Ctx& c) -> http::Result {
    const model::UserSession* user = locals::User(c);
    // Unlike RequireAdmin, a request without an account passes here.
    if (user == nullptr) return c.Next();
    auto approved = approvals.MayWork(*user, required);
    // A failed lookup also stops the request, but as a database error and not as a pending
    // approval.
    if (!approved) return re::SendError(c, db::DatabaseError(approved.error()));
    if (!*approved) return re::SendError(c, re::ErrApprovalPending);
    return c.Next();
  };
}

}  // namespace middleware
