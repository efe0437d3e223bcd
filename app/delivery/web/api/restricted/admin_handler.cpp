/*
 * Answers the administration requests: input is checked first, then the service behind srv_ is
 * called, and its result or error becomes the JSON answer. The reads build their answers from
 * AccountJSON and TrailJSON. The actions all run through Act, which takes the acting user from the
 * request's session and the target account from the body. A new action needs an Action value, a
 * case in MessageKey, a one-line handler and a route.
 */
#include "app/delivery/web/api/restricted/admin_handler.hpp"

#include <boost/json/parse.hpp>

#include "app/delivery/web/api/restricted/admin_params.hpp"
#include "app/utils/i18n/i18n.hpp"
#include "app/utils/locals/locals.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "app/view/customer.hpp"
#include "app/view/datetime.hpp"

namespace restricted {
namespace {

namespace re = responseErrors;
using adminService::Action;

// Extends the common customer object with the administration members. The session count is added
// on request: the list leaves it out, while the single account and the answer to an action carry
// it.
boost::json::object AccountJSON(const adminService::Account& a, bool with_sessions) {
  boost::json::object o = view::CustomerJSON(a.customer);
  o["approved"] = a.approved;
  if (with_sessions) o["sessions"] = a.sessions;
  return o;
}

// A stored state as its JSON object; an unreadable one (never written by the service) as text.
boost::json::value StateValue(const std::string& text) {
  // The error_code overload reports bad text through ec instead of throwing, so one unreadable row
  // cannot fail the whole page. Empty text is not valid JSON either and comes back as an empty
  // string.
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(text, ec);
  if (ec) return boost::json::value(text);
  return v;
}

boost::json::value OrNull(const std::optional<uint64_t>& v) {
  // Both branches are spelled as JSON values because the conditional needs one common type. Only
  // an absent id becomes null; a stored 0 would still appear as 0.
  return v ? boost::json::value(*v) : boost::json::value(nullptr);
}

boost::json::object EntryJSON(const adminService::AuditEntry& e) {
  boost::json::object o{{"id", e.id},
                        {"created_at", view::FormatDateTime(e.at)},
                        {"actor", e.actor},
                        {"customer_id", OrNull(e.customer_id)},
                        {"action", e.action},
                        {"before", StateValue(e.before)},
                        {"after", StateValue(e.after)}};
  o["actor_id"] = OrNull(e.actor_id);
  return o;
}

// A page of audit rows with its paging.
boost::json::object TrailJSON(const adminService::AuditPage& trail,
                              const adminService::ListQuery& paging) {
  // The count member below is the total reported by the service, not the number of rows in items:
  // with 45 entries, limit 20 and offset 40, the page holds 5 items and count is 45.
  boost::json::array items;
  for (const auto& entry : trail.items) items.push_back(EntryJSON(entry));
  return boost::json::object{{"items", std::move(items)},
                             {"count", trail.total},
                             {"limit", paging.limit},
                             {"offset", paging.offset}};
}

// Gives the translation key of the text that confirms an action. The switch has no default, so a
// compiler that warns about unhandled enumerators can point out a new Action; until it has a case
// here, it is answered with the general key after the switch.
std::string_view MessageKey(Action action) {
  switch (action) {
    case Action::kActivate: return "admin.account_activated";
    case Action::kDeactivate: return "admin.account_deactivated";
    case Action::kGrantAdmin: return "admin.admin_granted";
    case Action::kRevokeAdmin: return "admin.admin_revoked";
    case Action::kApprove: return "admin.account_approved";
    case Action::kEndSessions: return "admin.sessions_ended";
    case Action::kResendVerification: return "admin.verification_sent";
  }
  return "message_ok";
}

}  // namespace

// Reads are GET and actions are POST. Keep it so for anything that changes an account: browsers
// send Lax cookies along when a link on another site opens a GET address, but not with a POST from
// there. The path alone selects the action; the body only names the account.
void AdminHandlerRoutes(http::Router& group, const AdminHandler& handler) {
  const auto bound = http::BindMethods(handler);
  group.Get("/users", bound(&AdminHandler::ListUsers));
  group.Get("/user", bound(&AdminHandler::GetUser));
  group.Get("/user/trail", bound(&AdminHandler::GetTrail));
  group.Get("/service-trail", bound(&AdminHandler::GetServiceTrail));
  group.Post("/user/activate", bound(&AdminHandler::Activate));
  group.Post("/user/deactivate", bound(&AdminHandler::Deactivate));
  group.Post("/user/grant-admin", bound(&AdminHandler::GrantAdmin));
  group.Post("/user/revoke-admin", bound(&AdminHandler::RevokeAdmin));
  group.Post("/user/approve", bound(&AdminHandler::Approve));
  group.Post("/user/resend-verification", bound(&AdminHandler::ResendVerification));
  group.Post("/user/end-sessions", bound(&AdminHandler::EndSessions));
}

http::Result AdminHandler::ListUsers(http::Ctx& c) const {
  // The parsed query is kept for the answer too, so limit and offset report the values really
  // used, defaults included, rather than the raw parameters.
  auto query = ListQueryOf(c);
  if (!query) return re::SendError(c, query.error());
  auto page = srv_->ListAccounts(*query);
  if (!page) return re::SendError(c, page.error());
  boost::json::array items;
  for (const auto& account : page->items) items.push_back(AccountJSON(account, false));
  return c.JSON(boost::json::object{{"items", std::move(items)},
                                    {"count", page->total},
                                    {"limit", query->limit},
                                    {"offset", query->offset}});
}

http::Result AdminHandler::GetUser(http::Ctx& c) const {
  // Refuses an id that is missing, zero or not a plain decimal before the service is asked.
  const auto id = ParseAccountID(c.Query("id"));
  if (!id) return re::SendError(c, re::ErrBadAttribute);
  auto account = srv_->GetAccount(*id);
  if (!account) return re::SendError(c, account.error());
  return c.JSON(boost::json::object{{"user", AccountJSON(*account, true)}});
}

http::Result AdminHandler::GetTrail(http::Ctx& c) const {
  // The id is checked before the paging, so when both are bad the id decides the answer.
  const auto id = ParseAccountID(c.Query("id"));
  if (!id) return re::SendError(c, re::ErrBadAttribute);
  auto paging = PagingOf(c);
  if (!paging) return re::SendError(c, paging.error());
  auto trail = srv_->GetTrail(*id, paging->limit, paging->offset);
  if (!trail) return re::SendError(c, trail.error());
  return c.JSON(TrailJSON(*trail, *paging));
}

http::Result AdminHandler::GetServiceTrail(http::Ctx& c) const {
  auto paging = PagingOf(c);
  if (!paging) return re::SendError(c, paging.error());
  auto trail = srv_->GetServiceTrail(paging->limit, paging->offset);
  if (!trail) return re::SendError(c, trail.error());
  return c.JSON(TrailJSON(*trail, *paging));
}

// The common path of all the actions. The order matters: the caller's identity first, then the
// body, and only then the service, so a refused request changes nothing. The actor's id and e-mail
// come from the session and never from the body, so a request cannot name someone else as the one
// who acted. On success the answer carries the account as the service returned it, so the page can
// update its row without a second request.
http::Result AdminHandler::Act(http::Ctx& c, Action action) const {
  const model::UserSession* user = locals::User(c);
  if (user == nullptr) return re::SendError(c, re::ErrNotAuthenticated);
  auto id = ActionID(c);
  if (!id) return re::SendError(c, id.error());
  auto account = srv_->Act({user->UserID, user->Email}, *id, action);
  if (!account) return re::SendError(c, account.error());
  return c.JSON(boost::json::object{{"message", i18n::T_(c, MessageKey(action))},
                                    {"user", AccountJSON(*account, true)}});
}

http::Result AdminHandler::Activate(http::Ctx& c) const { return Act(c, Action::kActivate); }
http::Result AdminHandler::Deactivate(http::Ctx& c) const { return Act(c, Action::kDeactivate); }
http::Result AdminHandler::GrantAdmin(http::Ctx& c) const { return Act(c, Action::kGrantAdmin); }
http::Result AdminHandler::RevokeAdmin(http::Ctx& c) const { return Act(c, Action::kRevokeAdmin); }
http::Result AdminHandler::Approve(http::Ctx& c) const { return Act(c, Action::kApprove); }
http::Result AdminHandler::ResendVerification(http::Ctx& c) const {
  return Act(c, Action::kResendVerification);
}
http::Result AdminHandler::EndSessions(http::Ctx& c) const { return Act(c, Action::kEndSessions); }

}  // namespace restricted
