#pragma once
// The administration of accounts: the list with search, filters and paging, one account's
// details and audit trail, and the actions of an administrator (or of the command line's
// -grant-admin). Every action that changes something is one transaction that also writes its
// audit row; the two that could lock out the last active administrator (deactivate, remove the
// role) also write the shared guard row (app/upgrade/admin_tables.hpp), so two of them never
// both commit.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/db/db.hpp"
#include "app/model/customer.hpp"
#include "app/service/authService/customers.hpp"
#include "lib/errors/errors.hpp"
#include "lib/sql/sql.hpp"

namespace adminService {

enum class Filter { kAll, kUnverified, kInactive, kAwaitingApproval, kAdmins };

struct ListQuery {
  uint64_t limit = 20;  // 1 to kMaxLimit
  uint64_t offset = 0;
  std::string search;  // part of the e-mail, a name or "first last"; matched literally
  Filter filter = Filter::kAll;
};
inline constexpr uint64_t kMaxLimit = 100;

struct Account {
  model::Customer customer;
  bool approved = false;  // administrators always count as approved
  uint64_t sessions = 0;  // unexpired refresh tokens; read for one account's details only
};

struct AccountPage {
  std::vector<Account> items;
  uint64_t total = 0;  // all matches, not only this page
};

struct AuditEntry {
  uint64_t id = 0;
  sql::Time at{};
  std::optional<uint64_t> actor_id;  // empty for the command line
  std::string actor;                 // the administrator's e-mail then, or "command line"
  std::optional<uint64_t> customer_id;  // empty for a service-wide action
  std::string action;
  std::string before;  // JSON objects of the fields the action concerns
  std::string after;
};

struct AuditPage {
  std::vector<AuditEntry> items;  // newest first
  uint64_t total = 0;
};

// Who acts: a signed-in administrator, or the command line.
struct Actor {
  std::optional<uint64_t> id;
  std::string label;
  static Actor CommandLine() { return {std::nullopt, "command line"}; }
};

enum class Action {
  kActivate,
  kDeactivate,
  kGrantAdmin,
  kRevokeAdmin,
  kApprove,
  kEndSessions,
  kResendVerification,
};
// The name written in the audit trail ("activate", "deactivate", "grant_admin", ...).
std::string_view ActionName(Action action);

// Service-wide actions, audited in rows that name no account.
inline constexpr std::string_view kClearTranslationMemory = "clear_translation_memory";
inline constexpr std::string_view kReloadCatalogue = "reload_catalogue";
inline constexpr std::string_view kReplaceTranslationTerms = "replace_translation_terms";

// Writes one audit row through `q` (a transaction, so that it commits with the change it
// records); `customer_id` empty for a service-wide action. `before` and `after` are JSON objects.
errors::Status WriteAudit(sql::Querier& q, const Actor& actor, std::optional<uint64_t> customer_id,
                          std::string_view action, std::string before, std::string after);

class AdminService {
 public:
  // Sends a new verification link (AuthService::ResendVerification); the command line has none.
  using Resender = std::function<errors::Status(const model::Customer&)>;
  // Tells an account that it was approved (an e-mail); called after the approval committed.
  using Notifier = std::function<errors::Status(const model::Customer&)>;

  explicit AdminService(const db::Database& db, Resender resend = nullptr,
                        Notifier approved = nullptr)
      : db_(db), customers_(db), resend_(std::move(resend)), approved_(std::move(approved)) {}

  errors::Result<AccountPage> ListAccounts(const ListQuery& query) const;
  // ErrAccountNotFound when there is no such account.
  errors::Result<Account> GetAccount(uint64_t id) const;
  errors::Result<AuditPage> GetTrail(uint64_t id, uint64_t limit, uint64_t offset) const;
  // The audit rows of service-wide actions, newest first.
  errors::Result<AuditPage> GetServiceTrail(uint64_t limit, uint64_t offset) const;
  // Records a service-wide action that has happened (WriteAudit, with no account).
  errors::Status RecordServiceAction(const Actor& actor, std::string_view action,
                                     std::string before, std::string after) const;

  // Applies the action and returns the account as it is afterwards. Refusals: ErrAccountNotFound;
  // ErrAdminSelf for deactivating oneself or removing one's own role; ErrLastAdmin when no other
  // active administrator would remain; ErrAdminRequired when the acting administrator lost the
  // role or was deactivated meanwhile; ErrVerificationNotPending for a verification e-mail to an
  // account that is verified or not local. An action that changes nothing (activating an active
  // account) succeeds without an audit row; ending sessions and sending the e-mail always write
  // one. Deactivation ends the account's sessions too. An approval that changed the account tells
  // it by e-mail (a failure to queue the e-mail leaves the approval as it is).
  errors::Result<Account> Act(const Actor& actor, uint64_t id, Action action) const;

  // -grant-admin: the verified, active account with this e-mail becomes an approved
  // administrator. ErrAccountNotFound, ErrEmailNotVerified, ErrUserInactive, or a database error.
  // `changed` is false when it already was one.
  struct Granted {
    Account account;
    bool changed = false;
  };
  errors::Result<Granted> GrantFromCommandLine(std::string_view email) const;

 private:
  // One run of the action's transaction (it may run again after a conflict).
  // `changed`: whether the committed run changed the account.
  errors::Status ActOnce(sql::Tx& tx, const Actor& actor, uint64_t id, Action action,
                         bool& changed) const;
  errors::Status Resend(const Actor& actor, uint64_t id) const;
  // The rows of one account, or with no account the service-wide ones.
  errors::Result<AuditPage> ReadTrail(std::optional<uint64_t> id, uint64_t limit,
                                      uint64_t offset) const;

  db::Database db_;
  authService::Customers customers_;
  Resender resend_;
  Notifier approved_;
};

}  // namespace adminService
