#include "app/service/authService/throttle_counters.hpp"

#include "lib/crypto/crypto.hpp"

namespace authService::throttle {
namespace {

sql::Time After(sql::Time now, std::chrono::nanoseconds d) {
  return now + std::chrono::duration_cast<std::chrono::microseconds>(d);
}

// The assignments run left to right and each sees the columns set before it. A counter whose
// window has ended, or whose block has been served, starts again at 1 (so `hits` = 1 below means
// a fresh window); the new count comes back as the statement's insert id (0 for a new row).
constexpr std::string_view kHit =
    "INSERT INTO `norvo_auth_throttle` (`counter`, `hits`, `window_ends`, `blocked_until`) "
    "VALUES (?, 1, ?, ?) ON DUPLICATE KEY UPDATE "
    "`hits` = LAST_INSERT_ID(IF(`window_ends` <= ? OR `blocked_until` <= ?, 1, `hits` + 1)), "
    "`blocked_until` = IF(`hits` >= ?, ?, IF(`hits` = 1, NULL, `blocked_until`)), "
    "`window_ends` = IF(`hits` = 1, ?, `window_ends`)";

// Takes one hit back; a block that the hit alone had set goes with it.
constexpr std::string_view kUnhit =
    "UPDATE `norvo_auth_throttle` SET `blocked_until` = IF(`hits` - 1 < ?, NULL, "
    "`blocked_until`), `hits` = `hits` - 1 WHERE `counter` = ? AND `hits` > 0 AND "
    "`window_ends` > ?";

}  // namespace

errors::Result<int64_t> Hit(const db::Database& db, std::string_view key, const Rule& rule,
                            sql::Time now) {
  const sql::Time window_ends = After(now, rule.window);
  const sql::Time block_ends = After(now, rule.block);
  // The first hit of a window blocks at once only under a limit of one.
  const sql::Value first_block = rule.limit <= 1 ? sql::Value(block_ends) : sql::Value(nullptr);
  auto done =
      db.Exec(kHit, {key, window_ends, first_block, now, now, rule.limit, block_ends, window_ends});
  if (!done) return errors::Fail(done.error());
  return done->last_insert_id == 0 ? int64_t{1} : static_cast<int64_t>(done->last_insert_id);
}

errors::Status Unhit(const db::Database& db, std::string_view key, const Rule& rule,
                     sql::Time now) {
  auto done = db.Exec(kUnhit, {rule.limit, key, now});
  if (!done) return errors::Fail(done.error());
  return {};
}

errors::Result<std::vector<Block>> Blocks(const db::Database& db, std::span<const std::string> keys,
                                          sql::Time now) {
  std::vector<Block> out;
  if (keys.empty()) return out;
  std::string statement =
      "SELECT `counter`, `blocked_until` FROM `norvo_auth_throttle` WHERE `blocked_until` > ? "
      "AND `counter` IN (?";
  std::vector<sql::Value> args{now, keys.front()};
  for (size_t i = 1; i < keys.size(); ++i) {
    statement += ", ?";
    args.emplace_back(keys[i]);
  }
  statement += ")";
  auto rows = db.Query(statement, args);
  if (!rows) return errors::Fail(rows.error());
  for (const sql::Row& row : *rows) out.push_back({row[0].Text(), row[1].TimeValue()});
  return out;
}

errors::Status Clear(const db::Database& db, std::string_view key) {
  auto done = db.Exec("DELETE FROM `norvo_auth_throttle` WHERE `counter` = ?", {key});
  if (!done) return errors::Fail(done.error());
  return {};
}

std::string Key(std::string_view kind, std::string_view subject) {
  std::string text(kind);
  text += '\n';
  text += subject;
  return crypto::Sha256Hex(text);
}

}  // namespace authService::throttle
