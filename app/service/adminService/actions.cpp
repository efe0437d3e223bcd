// The administrator's actions on an account, each one transaction with its audit row.

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include "app/service/adminService/adminService.hpp"
#include "app/service/authService/approvals.hpp"
#include "app/service/authService/sessions.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/log/log.hpp"

namespace adminService {
namespace {

namespace re = responseErrors;

// What the actions change on an account.
struct State {
  bool active = false;
  bool admin = false;
  bool approved = false;
  // Lets ActOnce notice an action that changes nothing, such as activating an active account.
  friend bool operator==(const State&, const State&) = default;
};

// The two actions that can take away an active administrator. Act refuses them on the actor's own
// account, and ActOnce makes them queue on the guard row.
bool Guarded(Action action) {
  return action == Action::kDeactivate || action == Action::kRevokeAdmin;
}

// Records only the field that the action touches: deactivating an active account gives
// {"is_active":true} before and {"is_active":false} after. Ending sessions gives {} here, and
// ActOnce replaces both texts with session counts.
std::string StateJSON(Action action, const State& s) {
  boost::json::object o;
  switch (action) {
    case Action::kActivate:
    case Action::kDeactivate: o["is_active"] = s.active; break;
    case Action::kGrantAdmin:
    case Action::kRevokeAdmin: o["role"] = s.admin ? "admin" : "user"; break;
    case Action::kApprove: o["approved"] = s.approved; break;
    default: break;
  }
  return boost::json::serialize(o);
}

// The account's row, locked until the transaction ends; ErrAccountNotFound when there is none.
errors::Result<State> LockAccount(sql::Tx& tx, uint64_t id) {
  // The id is bound twice, once for the approval lookup and once for the account. FOR UPDATE keeps
  // the values read here true until the commit, which ActOnce relies on when it writes them back.
  auto row = tx.QueryRow(
      "SELECT `is_active`, `role`, EXISTS (SELECT 1 FROM `norvo_account_approvals` WHERE "
      "`customer_id` = ? AND `approved` = 1) FROM `norvo_customers` WHERE `id` = ? AND "
      "`deleted_at` IS NULL FOR UPDATE",
      {id, id});
  if (!row) return errors::Fail(db::LookupError(row.error(), re::ErrAccountNotFound));
  return State{.active = (*row)[0].Bool(),
               .admin = (*row)[1].Text() == model::kRoleAdmin,
               .approved = (*row)[2].Bool()};
}

// The acting administrator must still be one: another's change may have committed first.
errors::Status StillAdmin(sql::Tx& tx, const Actor& actor) {
  // An actor without an id has no account to check and passes.
  if (!actor.id) return {};
  auto row = tx.QueryRow(
      "SELECT `is_active`, `role` FROM `norvo_customers` WHERE `id` = ? AND `deleted_at` IS NULL",
      {*actor.id});
  // An acting account that has since been deleted is reported as a missing right, not as a missing
  // account, because the id in the request is that of another record.
  if (!row) return errors::Fail(db::LookupError(row.error(), re::ErrAdminRequired));
  if (!(*row)[0].Bool() || (*row)[1].Text() != model::kRoleAdmin) {
    return errors::Fail(re::ErrAdminRequired);
  }
  return {};
}

errors::Status Exec(sql::Tx& tx, std::string_view statement, const std::vector<sql::Value>& args) {
  if (auto done = tx.Exec(statement, args); !done) return errors::Fail(done.error());
  return {};
}

// The change itself, inside the transaction.
errors::Status Apply(sql::Tx& tx, const Actor& actor, uint64_t id, Action action,
                     const State& after) {
  switch (action) {
    case Action::kActivate:
    case Action::kDeactivate:
    case Action::kGrantAdmin:
    case Action::kRevokeAdmin:
      // One statement serves all four actions by writing both columns. The column that the action
      // leaves alone gets its own value back from the locked row, so no concurrent change is
      // overwritten.
      if (auto set = Exec(
              tx,
              "UPDATE `norvo_customers` SET `is_active` = ?, `role` = ?, "
              "`updated_at` = ? WHERE `id` = ?",
              {after.active, after.admin ? model::kRoleAdmin : model::kRoleUser, sql::Now(), id});
          !set) {
        return set;
      }
      break;
    // The approval lives in a table of its own, so the account row is not updated here.
    case Action::kApprove: return authService::Approvals::Approve(tx, id, actor.id);
    default: break;
  }
  // A deactivated account keeps no session; its access tokens are refused from the commit on.
  if (action == Action::kDeactivate || action == Action::kEndSessions) {
    if (auto ended = authService::EndAllSessions(tx, id); !ended) {
      return errors::Fail(ended.error());
    }
  }
  return {};
}

}  // namespace

errors::Status WriteAudit(sql::Querier& q, const Actor& actor, std::optional<uint64_t> customer_id,
                          std::string_view action, std::string before, std::string after) {
  auto done = q.Exec(
      "INSERT INTO `norvo_admin_audit` (`created_at`, `actor_id`, `actor`, `customer_id`, "
      "`action`, `before_state`, `after_state`) VALUES (?, ?, ?, ?, ?, ?, ?)",
      {sql::Now(), actor.id, actor.label, customer_id, action, std::move(before),
       std::move(after)});
  if (!done) return errors::Fail(done.error());
  return {};
}

// These names are stored in the audit table's action column, so renaming one would split the trail
// between old and new rows.
std::string_view ActionName(Action action) {
  switch (action) {
    case Action::kActivate: return "activate";
    case Action::kDeactivate: return "deactivate";
    case Action::kGrantAdmin: return "grant_admin";
    case Action::kRevokeAdmin: return "revoke_admin";
    case Action::kApprove: return "approve";
    case Action::kEndSessions: return "end_sessions";
    case Action::kResendVerification: return "resend_verification";
  }
  return "";
}

errors::Result<Account> AdminService::Act(const Actor& actor, uint64_t id, Action action) const {
  if (Guarded(action) && actor.id == id) return errors::Fail(re::ErrAdminSelf);
  // The resend sends an e-mail, so it is never run again; the action's transaction is, after a
  // conflict (a deadlock, a Galera certification failure), and then sees the winner's change.
  bool changed = false;
  auto done = action == Action::kResendVerification
                  ? Resend(actor, id)
                  : db_.Transact(
                        [&](sql::Tx& tx) { return ActOnce(tx, actor, id, action, changed); });
  if (!done) {
    if (re::Match(done.error()) != nullptr) return errors::Fail(done.error());
    return errors::Fail(db::DatabaseError(done.error()));
  }
  auto account = GetAccount(id);
  // Only the request whose transaction approved the account tells it, once.
  if (account && changed && action == Action::kApprove && approved_) {
    if (auto told = approved_(account->customer); !told) {
      logging::Error("approval e-mail not queued", {{"account_id", std::to_string(id)},
                                                    {"error", told.error().What()}});
    }
  }
  return account;
}

errors::Status AdminService::ActOnce(sql::Tx& tx, const Actor& actor, uint64_t id,
                                     Action action, bool& changed) const {
  changed = false;  // a run again after a conflict starts afresh
  if (Guarded(action)) {
    // Every change that may remove an active administrator writes this one row first: on one
    // server the second waits for the first to commit; on a Galera cluster one of two that
    // commit at once is refused.
    if (auto guard = Exec(tx,
                          "INSERT INTO `norvo_admin_guard` (`id`, `changes`, `updated_at`) "
                          "VALUES (1, 1, ?) ON DUPLICATE KEY UPDATE `changes` = `changes` + 1, "
                          "`updated_at` = VALUES(`updated_at`)",
                          {sql::Now()});
        !guard) {
      return errors::Fail(guard.error());
    }
  }
  auto before = LockAccount(tx, id);
  if (!before) return errors::Fail(before.error());
  if (auto acting = StillAdmin(tx, actor); !acting) return errors::Fail(acting.error());

  State after = *before;
  switch (action) {
    case Action::kActivate: after.active = true; break;
    case Action::kDeactivate: after.active = false; break;
    case Action::kGrantAdmin: after.admin = true; break;
    case Action::kRevokeAdmin: after.admin = false; break;
    case Action::kApprove: after.approved = true; break;
    default: break;
  }
  if (before->admin && before->active && !(after.admin && after.active)) {
    auto others = tx.QueryRow(
        "SELECT COUNT(*) FROM `norvo_customers` WHERE `role` = 'admin' AND `is_active` = 1 AND "
        "`deleted_at` IS NULL AND `id` <> ?",
        {id});
    if (!others) return errors::Fail(others.error());
    if ((*others)[0].Uint64() == 0) return errors::Fail(re::ErrLastAdmin);
  }

  std::string before_json = StateJSON(action, *before), after_json = StateJSON(action, after);
  if (action == Action::kEndSessions) {
    auto sessions = authService::CountLiveSessions(tx, id);
    if (!sessions) return errors::Fail(sessions.error());
    before_json = boost::json::serialize(boost::json::object{{"sessions", *sessions}});
    after_json = R"({"sessions":0})";
  } else if (after == *before) {
    return tx.Rollback();  // nothing to change, nothing to record
  }
  if (auto applied = Apply(tx, actor, id, action, after); !applied) {
    return errors::Fail(applied.error());
  }
  if (auto audit = WriteAudit(tx, actor, id, ActionName(action), before_json, after_json);
      !audit) {
    return errors::Fail(audit.error());
  }
  changed = true;
  return {};
}

errors::Status AdminService::Resend(const Actor& actor, uint64_t id) const {
  auto customer = customers_.FindByID(id);
  if (!customer) return errors::Fail(db::LookupError(customer.error(), re::ErrAccountNotFound));
  if (!resend_) return errors::Fail(errors::New("no e-mail sender"));
  if (auto sent = resend_(*customer); !sent) return errors::Fail(sent.error());
  auto pool = db_.Pool();
  if (!pool) return errors::Fail(pool.error());
  if (auto audit = WriteAudit(**pool, actor, id, ActionName(Action::kResendVerification),
                              R"({"email_verified":false})", R"({"verification_email":"sent"})");
      !audit) {
    return errors::Fail(audit.error());
  }
  return {};
}

}  // namespace adminService
