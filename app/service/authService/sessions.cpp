/*
 * Inserts session rows, moves their activity and refresh times forward, ends them, and lists or
 * counts the live ones. Ending sets `ended_at` and keeps the row; the updates here require it to
 * be NULL, so an ended session is neither ended again nor revived. Listing and counting also
 * require `expires_at` to lie in the future. The free functions at the end run on a Querier chosen
 * by the caller, and Sessions::EndAll passes the pool to one of them.
 */
#include "app/service/authService/sessions.hpp"

namespace authService {
namespace {

constexpr size_t kUserAgentLimit = 255;
constexpr size_t kClientLimit = 64;

// Headers may hold any byte; the column holds text.
std::string Printable(std::string_view text, size_t limit) {
  std::string out;
  for (const char ch : text) {
    if (out.size() == limit) break;
    out += (ch >= 0x20 && ch < 0x7f) ? ch : '?';
  }
  return out;
}

// The last condition spares one session; an id that matches none of the customer's sessions ends
// them all.
constexpr std::string_view kEndAll =
    "UPDATE `norvo_sessions` SET `ended_at` = ? WHERE `customer_id` = ? AND `ended_at` IS NULL "
    "AND `id` <> ?";
// Tokens without a session (from before sessions) cannot be refused by their session's end.
constexpr std::string_view kDeleteSessionless =
    "DELETE FROM `norvo_refresh_tokens` WHERE `customer_id` = ? AND `session_id` IS NULL";

}  // namespace

// The creation, refresh and activity times all begin at `started`, so a new session sorts as
// recently active at once.
errors::Result<uint64_t> Sessions::Start(uint64_t customer_id, std::string_view user_agent,
                                         std::string_view client, sql::Time started,
                                         sql::Time expires) const {
  auto done = db_.Exec(
      "INSERT INTO `norvo_sessions` (`customer_id`, `created_at`, `last_refreshed_at`, "
      "`last_active_at`, `expires_at`, `user_agent`, `client`) VALUES (?, ?, ?, ?, ?, ?, ?)",
      {customer_id, started, started, started, expires, Printable(user_agent, kUserAgentLimit),
       Printable(client, kClientLimit)});
  if (!done) return errors::Fail(done.error());
  return done->last_insert_id;
}

// Success does not mean a write: an unknown, ended or recently updated session changes no row and
// still returns no error. With a resolution of one minute, a stored 12:00:00 is kept at 12:00:30
// and replaced at 12:01:01.
errors::Status Sessions::Active(uint64_t id) const {
  const sql::Time now = sql::Now();
  // Guarded by the time it replaces, so of concurrent requests of one session at most one writes
  // in a minute, on any instance.
  auto done = db_.Exec(
      "UPDATE `norvo_sessions` SET `last_active_at` = ? WHERE `id` = ? AND `ended_at` IS NULL AND "
      "(`last_active_at` IS NULL OR `last_active_at` < ?)",
      {now, id, now - kActivityResolution});
  if (!done) return errors::Fail(done.error());
  return {};
}

// The new expiry replaces the old one, whether later or earlier. The row count is dropped, so a
// caller does not learn here that the session had already ended.
errors::Status Sessions::Refreshed(uint64_t id, sql::Time expires) const {
  auto done = db_.Exec(
      "UPDATE `norvo_sessions` SET `last_refreshed_at` = ?, `expires_at` = ? WHERE `id` = ? AND "
      "`ended_at` IS NULL",
      {sql::Now(), expires, id});
  if (!done) return errors::Fail(done.error());
  return {};
}

// True only for the call that set `ended_at`; an unknown or already ended session gives false.
errors::Result<bool> Sessions::End(uint64_t id) const {
  auto ended =
      db_.Exec("UPDATE `norvo_sessions` SET `ended_at` = ? WHERE `id` = ? AND `ended_at` IS NULL",
               {sql::Now(), id});
  if (!ended) return errors::Fail(ended.error());
  // Its refresh tokens stay until they expire: a refresh reads the session with the token and
  // refuses it as ended, which the page tells its user.
  return ended->rows_affected == 1;
}

// End matches by id alone, so ownership has to be established first. A session that is unknown,
// another customer's, ended or expired gives the same false.
errors::Result<bool> Sessions::EndOwn(uint64_t customer_id, uint64_t id) const {
  auto owned = db_.QueryRow(
      "SELECT 1 FROM `norvo_sessions` WHERE `id` = ? AND `customer_id` = ? AND `ended_at` IS "
      "NULL AND `expires_at` > ?",
      {id, customer_id, sql::Now()});
  if (!owned) {
    if (errors::Is(owned.error(), sql::ErrRecordNotFound)) return false;
    return errors::Fail(owned.error());
  }
  auto ended = End(id);
  if (!ended) return errors::Fail(ended.error());
  return true;  // ended now or by a concurrent request: gone either way
}

errors::Result<uint64_t> Sessions::EndAll(uint64_t customer_id, uint64_t keep) const {
  auto pool = db_.Pool();
  if (!pool) return errors::Fail(pool.error());
  return EndAllSessions(**pool, customer_id, keep);
}

// Most recently active first, with the higher id winning ties. A session with no recorded activity
// is ranked by its last refresh.
errors::Result<std::vector<model::Session>> Sessions::Live(uint64_t customer_id,
                                                           int64_t limit) const {
  auto rows = db_.Query(
      "SELECT `id`, `customer_id`, `created_at`, `last_refreshed_at`, `expires_at`, "
      "`user_agent`, `client`, COALESCE(`last_active_at`, `last_refreshed_at`) AS `active` FROM "
      "`norvo_sessions` WHERE `customer_id` = ? AND `ended_at` IS NULL AND `expires_at` > ? "
      "ORDER BY `active` DESC, `id` DESC LIMIT ?",
      {customer_id, sql::Now(), limit});
  if (!rows) return errors::Fail(rows.error());
  std::vector<model::Session> out;
  out.reserve(rows->size());
  for (const sql::Row& r : *rows) {
    // The computed activity time is the last column selected, index 7, so the indexes do not
    // follow the field order. EndedAt is known to be empty from the WHERE clause.
    out.push_back(model::Session{.ID = r[0].Uint64(),
                                 .CustomerID = r[1].Uint64(),
                                 .CreatedAt = r[2].TimeValue(),
                                 .LastRefreshedAt = r[3].TimeValue(),
                                 .LastActiveAt = r[7].TimeValue(),
                                 .ExpiresAt = r[4].TimeValue(),
                                 .UserAgent = r[5].Text(),
                                 .Client = r[6].Text(),
                                 .EndedAt = std::nullopt});
  }
  return out;
}

// Two statements run in turn and no transaction is opened here, so an error from the second does
// not by itself undo the first. Tokens without a session are deleted even when `keep` spares one,
// and the returned count covers sessions only.
errors::Result<uint64_t> EndAllSessions(sql::Querier& db, uint64_t customer_id, uint64_t keep) {
  auto ended = db.Exec(kEndAll, {sql::Now(), customer_id, keep});
  if (!ended) return errors::Fail(ended.error());
  if (auto gone = db.Exec(kDeleteSessionless, {customer_id}); !gone) {
    return errors::Fail(gone.error());
  }
  return ended->rows_affected;
}

// Uses the same test of liveness as Sessions::Live; a session expiring at this very instant is not
// counted. COUNT yields a row even when nothing matches, so no sessions gives 0 and not
// ErrRecordNotFound.
errors::Result<uint64_t> CountLiveSessions(sql::Querier& db, uint64_t customer_id) {
  auto row = db.QueryRow(
      "SELECT COUNT(*) FROM `norvo_sessions` WHERE `customer_id` = ? AND `ended_at` IS NULL AND "
      "`expires_at` > ?",
      {customer_id, sql::Now()});
  if (!row) return errors::Fail(row.error());
  return (*row)[0].Uint64();
}

}  // namespace authService
