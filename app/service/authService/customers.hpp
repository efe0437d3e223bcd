#pragma once
// The account tables as the account operations use them: customers (soft-deleted rows are
// invisible to every lookup and save) and stored refresh tokens. Column names come only from
// the fixed list below; every value travels as a statement parameter.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>

#include "app/db/db.hpp"
#include "app/model/customer.hpp"
#include "lib/errors/errors.hpp"
#include "lib/sql/sql.hpp"

namespace authService {

enum class Column {
  ID,
  Email,
  Password,
  FirstName,
  LastName,
  Role,
  Provider,
  ProviderID,
  AvatarURL,
  IsActive,
  EmailVerified,
  EmailVerificationToken,
  EmailVerificationExpires,
  PasswordResetToken,
  PasswordResetExpires,
  LastPasswordResetRequest,
  LastLoginAt,
  Lang,
};

struct Assignment {
  Column column = Column::ID;
  sql::Value value;
};

// An account as the authentication step reads it, with the state of the token's session.
struct AccountSession {
  model::Customer Customer;
  bool Live = false;         // the session exists, is the account's and has not ended
  bool ActivityDue = false;  // live, and its last activity is due to be written again
};

// Every column of norvo_customers, unqualified, in the order ReadCustomer reads them (further
// columns of a query may follow).
std::string_view CustomerColumns();
model::Customer ReadCustomer(const sql::Row& row);

class Customers {
 public:
  explicit Customers(db::Database db) : db_(std::move(db)) {}

  // The first account, by primary key, whose column equals the value; sql::ErrRecordNotFound
  // when there is none.
  errors::Result<model::Customer> FindBy(Column column, const sql::Value& value) const;
  // The same with every column of `where` equal to its value.
  errors::Result<model::Customer> FindBy(std::initializer_list<Assignment> where,
                                         sql::Read read = sql::Read::kLocal) const;
  // By the hash of a verification or reset token, seeing every commit of the cluster before it
  // (a token issued or spent through another node).
  errors::Result<model::Customer> FindByOneUseToken(Column column, std::string_view hash) const;
  errors::Result<model::Customer> FindByID(uint64_t id) const { return FindBy(Column::ID, id); }
  // The account with whether `session_id` is a live session of it and whether its last activity
  // is older than `active_before`, in one statement (the authentication step's read on every
  // request).
  errors::Result<AccountSession> FindWithSession(uint64_t id, uint64_t session_id,
                                                 sql::Time active_before) const;

  // Inserts the account. Empty role, provider and language, and a false is_active, take the
  // column defaults, and the record takes them too, with its new id and creation times.
  errors::Status Create(model::Customer& customer) const;

  // Writes only the given columns and updated_at of the account, so that a concurrent change to
  // other columns survives. With `only_if`, the row is written only while each of those columns
  // still holds its value (null included): the returned count (0 or 1) then says whether this
  // call won.
  errors::Result<uint64_t> Update(uint64_t id, std::initializer_list<Assignment> set,
                                  std::initializer_list<Assignment> only_if = {}) const;

 private:
  db::Database db_;
};

// A stored refresh token with the state of its session.
struct StoredToken {
  model::RefreshToken Token;
  bool SessionLive = false;  // it names a session that has not ended
};

class RefreshTokens {
 public:
  explicit RefreshTokens(db::Database db) : db_(std::move(db)) {}

  errors::Status Create(model::RefreshToken& token) const;
  // sql::ErrRecordNotFound when no row has the hash.
  errors::Result<StoredToken> FindByHash(std::string_view hash) const;
  // Marks the token spent (exchanged); true when this call did, which decides between
  // concurrent exchanges of one token.
  errors::Result<bool> Spend(uint64_t id) const;
  // The number of rows removed.
  errors::Result<uint64_t> DeleteByID(uint64_t id) const;
  errors::Result<uint64_t> DeleteByHash(std::string_view hash) const;
  errors::Result<uint64_t> DeleteByCustomer(uint64_t customer_id) const;

 private:
  db::Database db_;
};

}  // namespace authService
