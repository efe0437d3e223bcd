/*
 * Stores, finds, spends and deletes rows of `norvo_refresh_tokens`, which hold a token's hash. A
 * lookup joins the session, so the caller judges token and session from one read. Spending is a
 * conditional update that settles races in the database. The deletes share one helper and report a
 * row count, where zero is not an error.
 */
#include "app/service/authService/customers.hpp"

namespace authService {
namespace {

// The statement must hold exactly one placeholder, filled by value.
errors::Result<uint64_t> Delete(const db::Database& db, std::string_view statement,
                                sql::Value value) {
  auto done = db.Exec(statement, {std::move(value)});
  if (!done) return errors::Fail(done.error());
  return done->rows_affected;
}

}  // namespace

// CreatedAt is set even if the insert fails; ID only after it succeeds. `spent_at` is left to the
// column's default.
errors::Status RefreshTokens::Create(model::RefreshToken& token) const {
  token.CreatedAt = sql::Now();
  auto done = db_.Exec(
      "INSERT INTO `norvo_refresh_tokens` (`customer_id`, `token_hash`, `expires_at`, "
      "`created_at`, `session_id`) VALUES (?, ?, ?, ?, ?)",
      {token.CustomerID, token.TokenHash, token.ExpiresAt, token.CreatedAt, token.SessionID});
  if (!done) return errors::Fail(done.error());
  token.ID = done->last_insert_id;
  return {};
}

// Spent and expired tokens are returned too, so the caller must check SpentAt and ExpiresAt. A
// token without a session survives the LEFT JOIN with SessionID 0 and SessionLive false.
// SessionLive looks at `ended_at` only, not at the session's own expiry.
errors::Result<StoredToken> RefreshTokens::FindByHash(std::string_view hash) const {
  auto row = db_.QueryRow(
      "SELECT t.`id`, t.`customer_id`, t.`token_hash`, t.`expires_at`, t.`created_at`, "
      "COALESCE(t.`session_id`, 0), t.`spent_at`, s.`id` IS NOT NULL AND s.`ended_at` IS NULL "
      "FROM `norvo_refresh_tokens` t LEFT JOIN `norvo_sessions` s ON s.`id` = t.`session_id` "
      "WHERE t.`token_hash` = ? ORDER BY t.`id` LIMIT 1",
      {hash}, sql::Rerun::kOnConflict, sql::Read::kCausal);
  if (!row) return errors::Fail(row.error());
  return StoredToken{.Token = model::RefreshToken{.ID = (*row)[0].Uint64(),
                                                  .CustomerID = (*row)[1].Uint64(),
                                                  .TokenHash = (*row)[2].Text(),
                                                  .ExpiresAt = (*row)[3].TimeValue(),
                                                  .CreatedAt = (*row)[4].TimeValue(),
                                                  .SessionID = (*row)[5].Uint64(),
                                                  .SpentAt = (*row)[6].OptTime()},
                     .SessionLive = (*row)[7].Bool()};
}

// Test and write are one statement: of two concurrent calls, the first changes one row and returns
// true, the second matches none and returns false. An unknown id also gives false.
errors::Result<bool> RefreshTokens::Spend(uint64_t id) const {
  auto done = db_.Exec(
      "UPDATE `norvo_refresh_tokens` SET `spent_at` = ? WHERE `id` = ? AND `spent_at` IS NULL",
      {sql::Now(), id});
  if (!done) return errors::Fail(done.error());
  return done->rows_affected == 1;
}

errors::Result<uint64_t> RefreshTokens::DeleteByID(uint64_t id) const {
  return Delete(db_, "DELETE FROM `norvo_refresh_tokens` WHERE `id` = ?", id);
}

errors::Result<uint64_t> RefreshTokens::DeleteByHash(std::string_view hash) const {
  return Delete(db_, "DELETE FROM `norvo_refresh_tokens` WHERE `token_hash` = ?", hash);
}

// Removes spent and unspent tokens alike and leaves the session rows untouched.
errors::Result<uint64_t> RefreshTokens::DeleteByCustomer(uint64_t customer_id) const {
  return Delete(db_, "DELETE FROM `norvo_refresh_tokens` WHERE `customer_id` = ?", customer_id);
}

}  // namespace authService
