// Reading accounts for the administration: the list, one account, its trail.

#include <fmt/format.h>

#include "app/service/adminService/adminService.hpp"
#include "app/service/authService/sessions.hpp"
#include "app/utils/responseErrors/response_errors.hpp"

namespace adminService {
namespace {

// The approval of the row's account as one more column: 1 when approved (administrators
// always), else 0.
constexpr std::string_view kApprovedColumn =
    "(`role` = 'admin' OR EXISTS (SELECT 1 FROM `norvo_account_approvals` `a` WHERE "
    "`a`.`customer_id` = `norvo_customers`.`id` AND `a`.`approved` = 1))";

// Each condition starts with " AND" because ListAccounts appends it to a WHERE that already has a
// first term. The texts are constants without placeholders, so the argument list does not depend
// on the filter.
std::string_view FilterCondition(Filter filter) {
  switch (filter) {
    case Filter::kAll: return "";
    case Filter::kUnverified: return " AND `email_verified` = 0";
    case Filter::kInactive: return " AND `is_active` = 0";
    case Filter::kAdmins: return " AND `role` = 'admin'";
    case Filter::kAwaitingApproval:
      // An account with no approval row waits just like one whose row has `approved` = 0.
      // Administrators are left out, in step with kApprovedColumn, which counts them as approved.
      return " AND `role` <> 'admin' AND NOT EXISTS (SELECT 1 FROM `norvo_account_approvals` `a` "
             "WHERE `a`.`customer_id` = `norvo_customers`.`id` AND `a`.`approved` = 1)";
  }
  return "";
}

// A LIKE pattern matching the text anywhere, with its own %, _ and the escape character taken
// literally.
std::string Contains(std::string_view text) {
  std::string out = "%";
  for (char ch : text) {
    // The escape character must be the one named in the query's ESCAPE '!'. It is escaped too, or
    // a typed "!" would swallow the character after it: "50%_a!" becomes "%50!%!_a!!%".
    if (ch == '%' || ch == '_' || ch == '!') out += '!';
    out += ch;
  }
  out += '%';
  return out;
}

Account ReadAccount(const sql::Row& row) {
  // The queries select kApprovedColumn right after CustomerColumns(), so index 21 holds only while
  // that list has exactly 21 columns (0 to 20). A column added there must move this index. The
  // session count stays 0 here; GetAccount fills it.
  return Account{.customer = authService::ReadCustomer(row), .approved = row[21].Bool()};
}

}  // namespace

errors::Result<AccountPage> AdminService::ListAccounts(const ListQuery& query) const {
  // The count and the page share this text, so both apply the same filter and search. Only
  // constants are formatted in; the search text travels as arguments.
  std::string where = fmt::format("WHERE `deleted_at` IS NULL{}", FilterCondition(query.filter));
  std::vector<sql::Value> args;
  if (!query.search.empty()) {
    where +=
        " AND (`email` LIKE ? ESCAPE '!' OR `first_name` LIKE ? ESCAPE '!' OR `last_name` LIKE ? "
        "ESCAPE '!' OR CONCAT(`first_name`, ' ', `last_name`) LIKE ? ESCAPE '!')";
    const std::string pattern = Contains(query.search);
    // One copy of the pattern for each of the four LIKE placeholders above; adding a column to the
    // search means raising this number.
    args.assign(4, pattern);
  }
  // Must run before the limit and offset are appended, as this statement has no placeholders for
  // them. The count and the page are separate reads, so an account created in between can make
  // them differ slightly.
  auto total = db_.QueryRow("SELECT COUNT(*) FROM `norvo_customers` " + where, args);
  if (!total) return errors::Fail(db::DatabaseError(total.error()));

  args.push_back(query.limit);
  args.push_back(query.offset);
  // The id settles the order of accounts created at the same moment; without it such rows could
  // repeat or go missing between pages.
  auto rows = db_.Query(fmt::format("SELECT {}, {} FROM `norvo_customers` {} ORDER BY "
                                    "`created_at` DESC, `id` DESC LIMIT ? OFFSET ?",
                                    authService::CustomerColumns(), kApprovedColumn, where),
                        args);
  if (!rows) return errors::Fail(db::DatabaseError(rows.error()));
  AccountPage page{.items = {}, .total = (*total)[0].Uint64()};
  for (const sql::Row& row : *rows) page.items.push_back(ReadAccount(row));
  return page;
}

errors::Result<Account> AdminService::GetAccount(uint64_t id) const {
  auto row = db_.QueryRow(
      fmt::format("SELECT {}, {} FROM `norvo_customers` WHERE `id` = ? AND `deleted_at` IS NULL",
                  authService::CustomerColumns(), kApprovedColumn),
      {id});
  if (!row) {
    return errors::Fail(db::LookupError(row.error(), responseErrors::ErrAccountNotFound));
  }
  Account account = ReadAccount(*row);
  auto pool = db_.Pool();
  if (!pool) return errors::Fail(db::DatabaseError(pool.error()));
  // Counted only for a single account, which spares the list one more query per row.
  // CountLiveSessions takes the connection to use, so Act's transaction can call it as well.
  auto sessions = authService::CountLiveSessions(**pool, id);
  if (!sessions) return errors::Fail(db::DatabaseError(sessions.error()));
  account.sessions = *sessions;
  return account;
}

errors::Result<AuditPage> AdminService::GetTrail(uint64_t id, uint64_t limit,
                                                 uint64_t offset) const {
  // Called for its error alone: an unknown or deleted account gives ErrAccountNotFound instead of
  // an empty trail.
  if (auto account = GetAccount(id); !account) return errors::Fail(account.error());
  return ReadTrail(id, limit, offset);
}

errors::Result<AuditPage> AdminService::GetServiceTrail(uint64_t limit, uint64_t offset) const {
  return ReadTrail(std::nullopt, limit, offset);
}

errors::Status AdminService::RecordServiceAction(const Actor& actor, std::string_view action,
                                                 std::string before, std::string after) const {
  auto pool = db_.Pool();
  if (!pool) return errors::Fail(pool.error());
  // Runs directly on the pool, in no transaction with the action it records, so a failure here
  // leaves that action in place.
  if (auto done = WriteAudit(**pool, actor, std::nullopt, action, std::move(before),
                             std::move(after));
      !done) {
    return errors::Fail(db::DatabaseError(done.error()));
  }
  return {};
}

errors::Result<AuditPage> AdminService::ReadTrail(std::optional<uint64_t> id, uint64_t limit,
                                                  uint64_t offset) const {
  // Null-safe: no id reads the rows of no account.
  const sql::Value customer(id);
  // In SQL, NULL = NULL is not true, so a plain `=` would find no service-wide rows; `<=>` matches
  // NULL with NULL, and an id such as 7 still matches only its own rows.
  auto total =
      db_.QueryRow("SELECT COUNT(*) FROM `norvo_admin_audit` WHERE `customer_id` <=> ?", {customer});
  if (!total) return errors::Fail(db::DatabaseError(total.error()));
  auto rows = db_.Query(
      "SELECT `id`, `created_at`, `actor_id`, `actor`, `customer_id`, `action`, `before_state`, "
      "`after_state` FROM `norvo_admin_audit` WHERE `customer_id` <=> ? ORDER BY `id` DESC "
      "LIMIT ? OFFSET ?",
      {customer, limit, offset});
  if (!rows) return errors::Fail(db::DatabaseError(rows.error()));
  AuditPage page{.items = {}, .total = (*total)[0].Uint64()};
  for (const sql::Row& row : *rows) {
    // The indexes follow the order of the SELECT list above, so the two change together. Columns 2
    // and 4 are tested for NULL before they are read as numbers, which keeps "no account" distinct
    // from an id.
    page.items.push_back(AuditEntry{
        .id = row[0].Uint64(),
        .at = row[1].TimeValue(),
        .actor_id = row[2].IsNull() ? std::nullopt : std::optional<uint64_t>(row[2].Uint64()),
        .actor = row[3].Text(),
        .customer_id = row[4].IsNull() ? std::nullopt : std::optional<uint64_t>(row[4].Uint64()),
        .action = row[5].Text(),
        .before = row[6].Text(),
        .after = row[7].Text(),
    });
  }
  return page;
}

}  // namespace adminService
