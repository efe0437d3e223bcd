// The session list under /api/v1/public/auth/sessions, behind the authentication step: the
// caller's own live sessions only.

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "app/delivery/web/api/public/auth_handler.hpp"
#include "app/delivery/web/api/public/bind.hpp"
#include "app/utils/i18n/i18n.hpp"
#include "app/utils/locals/locals.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "app/view/datetime.hpp"

namespace api {
namespace {

namespace re = responseErrors;

// The current argument is the id of the session behind this request, or 0 when the request names
// none; the entry with that ID is the one marked for the page.
boost::json::object SessionJSON(const model::Session& s, uint64_t current) {
  return {{"id", s.ID},
          {"created_at", view::FormatDateTime(s.CreatedAt)},
          {"last_refreshed_at", view::FormatDateTime(s.LastRefreshedAt)},
          {"last_active_at", view::FormatDateTime(s.LastActiveAt)},
          {"user_agent", s.UserAgent},
          {"client", s.Client},
          {"current", s.ID == current}};
}

http::Result Message(http::Ctx& c, std::string_view key) {
  return c.JSON(boost::json::object{{"message", i18n::T_(c, key)}});
}

}  // namespace

http::Result AuthHandler::ListSessions(http::Ctx& c) const {
  const uint64_t account = locals::UserID(c).value_or(0);
  auto sessions = auth_service_.ListSessions(account);
  if (!sessions) return re::SendError(c, sessions.error());
  const uint64_t current = locals::SessionID(c).value_or(0);
  boost::json::array items;
  for (const model::Session& s : *sessions) items.push_back(SessionJSON(s, current));
  // Counted before the move below, after which the size of items can no longer be relied on.
  const size_t count = items.size();
  return c.JSON(boost::json::object{{"items", std::move(items)}, {"count", count}});
}

// The body is checked first, so a refused content type or a bad id ends nothing. The cookies are
// touched only once the service has succeeded: a caller signed in with session 12 who ends 7 keeps
// them, and one who ends 12 loses them.
http::Result AuthHandler::EndSession(http::Ctx& c) const {
  auto id = BindID(c);
  if (!id) return re::SendError(c, id.error());
  if (auto ended = auth_service_.EndSession(locals::UserID(c).value_or(0), *id); !ended) {
    return re::SendError(c, ended.error());
  }
  // Ending the session this browser is signed in with signs it out here too.
  if (*id == locals::SessionID(c).value_or(0)) clearAuthCookies(c, config_);
  return Message(c, "auth.auth_session_ended");
}

// The caller's own session id goes along as the one to spare, and the cookies stay because this
// browser remains signed in.
http::Result AuthHandler::EndOtherSessions(http::Ctx& c) const {
  const uint64_t current = locals::SessionID(c).value_or(0);
  if (auto ended = auth_service_.EndSessions(locals::UserID(c).value_or(0), current); !ended) {
    return re::SendError(c, ended.error());
  }
  return Message(c, "auth.auth_other_sessions_ended");
}

http::Result AuthHandler::SignOutEverywhere(http::Ctx& c) const {
  // The 0 stands where EndOtherSessions passes the session to spare, so here none is kept.
  if (auto ended = auth_service_.EndSessions(locals::UserID(c).value_or(0), 0); !ended) {
    return re::SendError(c, ended.error());
  }
  // Reached only on success; after an error the browser keeps its cookies and the caller can try
  // again.
  clearAuthCookies(c, config_);
  return Message(c, "auth.auth_signed_out_everywhere");
}

}  // namespace api
