#pragma once
// The sessions table (norvo_sessions): one row per signed-in session, which every refresh token
// of the session names. Ending a session marks it ended; the authentication step refuses its
// access tokens and a refresh its refresh tokens (kept until they expire, so that a refresh can
// say the session ended). Each change is one guarded
// statement, so concurrent ends agree on who ended it.

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/db/db.hpp"
#include "app/model/customer.hpp"
#include "lib/errors/errors.hpp"
#include "lib/sql/sql.hpp"

namespace authService {

// A session's last activity is kept to this resolution, so that a busy session costs one write a
// minute rather than one a request.
inline constexpr std::chrono::seconds kActivityResolution{60};

class Sessions {
 public:
  explicit Sessions(db::Database db) : db_(std::move(db)) {}

  // Starts a session of the account from the client at `started`; its id. The user agent is kept
  // as printable ASCII, 255 characters at most.
  errors::Result<uint64_t> Start(uint64_t customer_id, std::string_view user_agent,
                                 std::string_view client, sql::Time started,
                                 sql::Time expires) const;
  // An authenticated request of the session: its last activity becomes now, unless it was
  // written less than kActivityResolution ago.
  errors::Status Active(uint64_t id) const;
  // A refresh of a live session: its time and its new expiry.
  errors::Status Refreshed(uint64_t id, sql::Time expires) const;
  // Ends the session; true when this call ended it.
  errors::Result<bool> End(uint64_t id) const;
  // The same for a session of the account only; false when it has no live session `id`.
  errors::Result<bool> EndOwn(uint64_t customer_id, uint64_t id) const;
  // Ends every live session of the account but `keep` (0: every one) and deletes its refresh
  // tokens that name no session; the number ended.
  errors::Result<uint64_t> EndAll(uint64_t customer_id, uint64_t keep = 0) const;
  // The account's live sessions (not ended, not expired), most recently active first; at most
  // `limit`.
  errors::Result<std::vector<model::Session>> Live(uint64_t customer_id, int64_t limit) const;

 private:
  db::Database db_;
};

// Sessions::EndAll on a given connection or transaction (the administrator's actions end the
// sessions in the transaction of their change).
errors::Result<uint64_t> EndAllSessions(sql::Querier& db, uint64_t customer_id, uint64_t keep = 0);
// The number of the account's live sessions.
errors::Result<uint64_t> CountLiveSessions(sql::Querier& db, uint64_t customer_id);

}  // namespace authService
