#include "app/service/authService/customers.hpp"

namespace authService {
namespace {

errors::Result<uint64_t> Delete(const db::Database& db, std::string_view statement,
                                sql::Value value) {
  auto done = db.Exec(statement, {std::move(value)});
  if (!done) return errors::Fail(done.error());
  return done->rows_affected;
}

}  // namespace

errors::Status RefreshTokens::Create(model::RefreshToken& token) const {
  token.CreatedAt = sql::Now();
  auto done = db_.Exec(
      "INSERT INTO `norvo_refresh_tokens` (`customer_id`, `token_hash`, `expires_at`, "
      "`created_at`) VALUES (?, ?, ?, ?)",
      {token.CustomerID, token.TokenHash, token.ExpiresAt, token.CreatedAt});
  if (!done) return errors::Fail(done.error());
  token.ID = done->last_insert_id;
  return {};
}

errors::Result<model::RefreshToken> RefreshTokens::FindByHash(std::string_view hash) const {
  auto row = db_.QueryRow(
      "SELECT `id`, `customer_id`, `token_hash`, `expires_at`, `created_at` FROM "
      "`norvo_refresh_tokens` WHERE `token_hash` = ? ORDER BY `id` LIMIT 1",
      {hash});
  if (!row) return errors::Fail(row.error());
  return model::RefreshToken{.ID = (*row)[0].Uint64(),
                             .CustomerID = (*row)[1].Uint64(),
                             .TokenHash = (*row)[2].Text(),
                             .ExpiresAt = (*row)[3].TimeValue(),
                             .CreatedAt = (*row)[4].TimeValue()};
}

errors::Result<uint64_t> RefreshTokens::DeleteByID(uint64_t id) const {
  return Delete(db_, "DELETE FROM `norvo_refresh_tokens` WHERE `id` = ?", id);
}

errors::Result<uint64_t> RefreshTokens::DeleteByHash(std::string_view hash) const {
  return Delete(db_, "DELETE FROM `norvo_refresh_tokens` WHERE `token_hash` = ?", hash);
}

errors::Result<uint64_t> RefreshTokens::DeleteByCustomer(uint64_t customer_id) const {
  return Delete(db_, "DELETE FROM `norvo_refresh_tokens` WHERE `customer_id` = ?", customer_id);
}

}  // namespace authService
