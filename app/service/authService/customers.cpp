/*
 * Builds and runs the SQL that reads, inserts and updates rows of `norvo_customers`. Reads select
 * one fixed column list, and ReadCustomer turns the row into a record by position, so list and
 * reader must change together. Column names are written into the statement text from a table
 * indexed by Column, while values are bound to placeholders in the order these appear. Lookups and
 * updates skip rows whose `deleted_at` is set, and database errors go back to the caller.
 */
#include "app/service/authService/customers.hpp"

#include <fmt/format.h>

#include <array>

namespace authService {
namespace {

// Indexed by Column.
constexpr std::array<std::string_view, 18> kColumnNames = {
    "id",
    "email",
    "password",
    "first_name",
    "last_name",
    "role",
    "provider",
    "provider_id",
    "avatar_url",
    "is_active",
    "email_verified",
    "email_verification_token",
    "email_verification_expires",
    "password_reset_token",
    "password_reset_expires",
    "last_password_reset_request",
    "last_login_at",
    "lang",
};

// Position alone ties a Column to its name, with no bounds check: Column::Role is 5 and picks
// "role". A new enumerator needs its name at the same place in the array.
std::string_view Name(Column c) { return kColumnNames[static_cast<size_t>(c)]; }

// ReadCustomer reads these by index, from `id` at 0 to `deleted_at` at 20. The separator must stay
// a comma and one space, because FindWithSession splits the list on it.
constexpr std::string_view kColumns =
    "`id`, `email`, `password`, `first_name`, `last_name`, `role`, `provider`, "
    "`provider_id`, `avatar_url`, `is_active`, `email_verified`, `email_verification_token`, "
    "`email_verification_expires`, `password_reset_token`, `password_reset_expires`, "
    "`last_password_reset_request`, `last_login_at`, `lang`, `created_at`, `updated_at`, "
    "`deleted_at`";

void Default(std::string& field, std::string_view value) {
  if (field.empty()) field = value;
}

}  // namespace

std::string_view CustomerColumns() { return kColumns; }

// Columns after index 20 are ignored, which lets FindWithSession append two of its own.
model::Customer ReadCustomer(const sql::Row& row) {
  model::Customer c;
  c.ID = row[0].Uint64();
  c.Email = row[1].Text();
  c.Password = row[2].Text();
  c.FirstName = row[3].Text();
  c.LastName = row[4].Text();
  c.Role = row[5].Text();
  c.Provider = row[6].Text();
  c.ProviderID = row[7].Text();
  c.AvatarURL = row[8].Text();
  // NULL is tested first and reads as false, so an account with no stored flag counts as inactive.
  c.IsActive = !row[9].IsNull() && row[9].Bool();
  c.EmailVerified = !row[10].IsNull() && row[10].Bool();
  c.EmailVerificationToken = row[11].Text();
  c.EmailVerificationExpires = row[12].OptTime();
  c.PasswordResetToken = row[13].Text();
  c.PasswordResetExpires = row[14].OptTime();
  c.LastPasswordResetRequest = row[15].OptTime();
  c.LastLoginAt = row[16].OptTime();
  c.Lang = row[17].Text();
  c.CreatedAt = row[18].TimeValue();
  c.UpdatedAt = row[19].TimeValue();
  c.DeletedAt = row[20].OptTime();
  return c;
}

errors::Result<model::Customer> Customers::FindBy(Column column, const sql::Value& value) const {
  return FindBy({{column, value}});
}

// The hash is the only thing matched besides deletion. Expiry is not part of the condition; the
// returned record carries it.
errors::Result<model::Customer> Customers::FindByOneUseToken(Column column,
                                                             std::string_view hash) const {
  return FindBy({{column, std::string(hash)}}, sql::Read::kCausal);
}

errors::Result<model::Customer> Customers::FindBy(std::initializer_list<Assignment> where,
                                                  sql::Read read) const {
  std::string conditions;
  std::vector<sql::Value> values;
  for (const auto& [column, value] : where) {
    // The trailing AND joins onto the fixed `deleted_at` test, so an empty list still gives valid
    // SQL and finds the first undeleted account. A plain = matches no NULL column, unlike the
    // guards in Update.
    conditions += fmt::format("`{}` = ? AND ", Name(column));
    values.push_back(value);
  }
  const std::string statement = fmt::format(
      "SELECT {} FROM `norvo_customers` WHERE {}`deleted_at` IS NULL ORDER BY `id` LIMIT 1",
      kColumns, conditions);
  auto row = db_.QueryRow(statement, values, sql::Rerun::kOnConflict, read);
  if (!row) return errors::Fail(row.error());
  return ReadCustomer(*row);
}

errors::Result<AccountSession> Customers::FindWithSession(uint64_t id, uint64_t session_id,
                                                         sql::Time active_before) const {
  // Both rows by primary key, which the server reads once while it plans the statement.
  static const std::string statement = [] {
    std::string columns;
    // Prefixes the names with the table alias, since `id` exists in both joined tables: "`id`,
    // `email`" becomes "c.`id`, c.`email`". At the last name find returns npos, so substr takes
    // the remainder and the loop stops.
    for (std::string_view rest = kColumns; !rest.empty();) {
      const size_t comma = rest.find(", ");
      columns += "c." + std::string(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      columns += ", ";
      rest.remove_prefix(comma + 2);
    }
    // The LEFT JOIN keeps the account when no live session matches. The placeholders run
    // active_before, session_id, id, which is not the parameter order. COALESCE makes a NULL
    // `last_active_at` count as due.
    return fmt::format(
        "SELECT {}, s.`id` IS NOT NULL, COALESCE(s.`last_active_at` < ?, TRUE) FROM "
        "`norvo_customers` c LEFT JOIN `norvo_sessions` s ON s.`id` = ? AND s.`customer_id` = "
        "c.`id` AND s.`ended_at` IS NULL WHERE c.`id` = ? AND c.`deleted_at` IS NULL",
        columns);
  }();
  // Decides access: a sign-out committed on another node counts here at once.
  auto row = db_.QueryRow(statement, {active_before, session_id, id}, sql::Rerun::kOnConflict,
                          sql::Read::kCausal);
  if (!row) return errors::Fail(row.error());
  // Indexes 21 and 22 are the two appended expressions. Without a session the second is TRUE as
  // well, so it counts only together with live.
  const bool live = (*row)[21].Bool();
  return AccountSession{
      .Customer = ReadCustomer(*row), .Live = live, .ActivityDue = live && (*row)[22].Bool()};
}

// The record is changed before the insert, so after a failure it keeps the filled defaults and
// times, while its id is set only on success. The value list must follow the column list exactly.
errors::Status Customers::Create(model::Customer& c) const {
  Default(c.Role, model::kRoleUser);
  Default(c.Provider, model::kProviderLocal);
  Default(c.Lang, "en");
  // false is the zero value, so the column default (active) applies.
  c.IsActive = true;
  c.CreatedAt = c.UpdatedAt = sql::Now();
  auto done = db_.Exec(
      "INSERT INTO `norvo_customers` (`email`, `password`, `first_name`, `last_name`, `role`, "
      "`provider`, `provider_id`, `avatar_url`, `is_active`, `email_verified`, "
      "`email_verification_token`, `email_verification_expires`, `password_reset_token`, "
      "`password_reset_expires`, `last_password_reset_request`, `last_login_at`, `lang`, "
      "`created_at`, `updated_at`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?)",
      {c.Email, c.Password, c.FirstName, c.LastName, c.Role, c.Provider, c.ProviderID, c.AvatarURL,
       c.IsActive, c.EmailVerified, c.EmailVerificationToken, c.EmailVerificationExpires,
       c.PasswordResetToken, c.PasswordResetExpires, c.LastPasswordResetRequest, c.LastLoginAt,
       c.Lang, c.CreatedAt, c.UpdatedAt});
  if (!done) return errors::Fail(done.error());
  c.ID = done->last_insert_id;
  return {};
}

// Arguments are pushed in the order their placeholders are written: set values, time, id, guards.
// Setting Lang with a guard on PasswordResetToken gives "SET `lang` = ?, `updated_at` = ? WHERE
// `id` = ? AND `deleted_at` IS NULL AND `password_reset_token` <=> ?".
errors::Result<uint64_t> Customers::Update(uint64_t id, std::initializer_list<Assignment> set,
                                           std::initializer_list<Assignment> only_if) const {
  std::string statement = "UPDATE `norvo_customers` SET ";
  std::vector<sql::Value> args;
  for (const Assignment& a : set) {
    statement += fmt::format("`{}` = ?, ", Name(a.column));
    args.push_back(a.value);
  }
  // Closes the comma left by the loop, so an empty set is still valid and touches only the time.
  statement += "`updated_at` = ? WHERE `id` = ? AND `deleted_at` IS NULL";
  args.push_back(sql::Now());
  args.push_back(id);
  for (const Assignment& guard : only_if) {
    // Null-safe, so that "still unset" can be the guard too.
    statement += fmt::format(" AND `{}` <=> ?", Name(guard.column));
    args.push_back(guard.value);
  }
  auto done = db_.Exec(statement, args);
  if (!done) return errors::Fail(done.error());
  // Zero is a result, not an error: the account is absent or deleted, or a guard no longer held.
  return done->rows_affected;
}

}  // namespace authService
