#pragma once
// Handlers of the administration endpoints on /api/v1/restricted/admin (behind the
// authentication, approval and administrator steps): the account list, one account, its trail,
// and the actions. Every action takes a JSON body {"id": <account id>}; any other content type
// is refused (415), so neither a form of another site nor a page of this one showing a product
// text can post one with the Lax cookies.

#include <memory>

#include "app/service/adminService/adminService.hpp"
#include "lib/http/http.hpp"

namespace restricted {

class AdminHandler {
 public:
  explicit AdminHandler(std::shared_ptr<const adminService::AdminService> srv)
      : srv_(std::move(srv)) {}

  // Query: limit (1-100, default 20), offset, search, filter (unverified, inactive,
  // awaiting_approval, admins).
  http::Result ListUsers(http::Ctx& c) const;
  // Query: id.
  http::Result GetUser(http::Ctx& c) const;
  // Query: id, limit, offset.
  http::Result GetTrail(http::Ctx& c) const;
  http::Result GetServiceTrail(http::Ctx& c) const;

  http::Result Activate(http::Ctx& c) const;
  http::Result Deactivate(http::Ctx& c) const;
  http::Result GrantAdmin(http::Ctx& c) const;
  http::Result RevokeAdmin(http::Ctx& c) const;
  http::Result Approve(http::Ctx& c) const;
  http::Result ResendVerification(http::Ctx& c) const;
  http::Result EndSessions(http::Ctx& c) const;

 private:
  http::Result Act(http::Ctx& c, adminService::Action action) const;

  std::shared_ptr<const adminService::AdminService> srv_;
};

// GET users, user, user/trail; POST user/activate, user/deactivate, user/grant-admin,
// user/revoke-admin, user/approve, user/resend-verification, user/end-sessions.
void AdminHandlerRoutes(http::Router& group, const AdminHandler& handler);

}  // namespace restricted
