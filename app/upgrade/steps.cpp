// The service's table upgrades, in order. To add one, append a Step; a step that has shipped is
// never changed or removed, since databases already past it will not run it again.

#include <array>

#include "app/upgrade/admin_tables.hpp"
#include "app/upgrade/provenance_tables.hpp"
#include "app/upgrade/shared_tables.hpp"
#include "app/upgrade/translation_tables.hpp"
#include "app/upgrade/translation_jobs_tables.hpp"
#include "app/upgrade/upgrade.hpp"
#include "lib/sql/schema.hpp"

namespace upgrade {
namespace {

errors::Status Exec(sql::Querier& db, std::string_view statement) {
  if (auto done = db.Exec(statement); !done) return errors::Fail(done.error());
  return {};
}

// norvo_refresh_tokens, as the service made it before the steps existed: created when missing,
// then columns and indexes a table made elsewhere lacks.
errors::Status CreateRefreshTokens(sql::Querier& db) {
  return Exec(db,
              "CREATE TABLE IF NOT EXISTS `norvo_refresh_tokens` ("
              "`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
              "`customer_id` BIGINT UNSIGNED NOT NULL, "
              "`token_hash` VARCHAR(64) NOT NULL, "
              "`expires_at` DATETIME(6) NOT NULL, "
              "`created_at` DATETIME(6) NULL DEFAULT NULL, "
              "PRIMARY KEY (`id`), "
              "KEY `idx_norvo_refresh_tokens_customer_id` (`customer_id`), "
              "UNIQUE KEY `idx_norvo_refresh_tokens_token_hash` (`token_hash`)"
              ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci");
}

errors::Status RefreshTokenColumns(sql::Querier& db) {
  struct Column {
    std::string_view name, definition;
  };
  constexpr std::array<Column, 5> kColumns = {{
      {"id", "`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY"},
      {"customer_id", "`customer_id` BIGINT UNSIGNED NOT NULL"},
      {"token_hash", "`token_hash` VARCHAR(64) NOT NULL"},
      {"expires_at", "`expires_at` DATETIME(6) NOT NULL"},
      {"created_at", "`created_at` DATETIME(6) NULL DEFAULT NULL"},
  }};
  for (const Column& c : kColumns) {
    if (auto added = sql::AddColumnIfMissing(db, "norvo_refresh_tokens", c.name, c.definition);
        !added) {
      return added;
    }
  }
  return {};
}

errors::Status RefreshTokenIndexes(sql::Querier& db) {
  if (auto added =
          sql::AddIndexIfMissing(db, "norvo_refresh_tokens", "customer_id", false,
                                 "INDEX `idx_norvo_refresh_tokens_customer_id` (`customer_id`)");
      !added) {
    return added;
  }
  return sql::AddIndexIfMissing(
      db, "norvo_refresh_tokens", "token_hash", true,
      "UNIQUE INDEX `idx_norvo_refresh_tokens_token_hash` (`token_hash`)");
}

// The hash of the catalogue text the service last wrote at each place (app/catalogue/sync.hpp).
errors::Status CreateShippedTexts(sql::Querier& db) {
  return Exec(db,
              "CREATE TABLE IF NOT EXISTS `norvo_shipped_texts` ("
              "`lang_id` BIGINT UNSIGNED NOT NULL, "
              "`scope_id` BIGINT UNSIGNED NOT NULL, "
              "`component_id` BIGINT UNSIGNED NOT NULL, "
              "`key` VARCHAR(255) NOT NULL, "
              "`hash` CHAR(64) NOT NULL, "
              "PRIMARY KEY (`lang_id`, `scope_id`, `component_id`, `key`)"
              ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci");
}

// Sign-in throttling: one row per counter, keyed by SHA-256 of its kind and subject (no address is
// stored); `window_ends` is indexed for the sweep of finished windows.
errors::Status CreateAuthThrottle(sql::Querier& db) {
  return Exec(db,
              "CREATE TABLE IF NOT EXISTS `norvo_auth_throttle` ("
              "`counter` CHAR(64) CHARACTER SET ascii COLLATE ascii_bin NOT NULL, "
              "`hits` INT UNSIGNED NOT NULL, "
              "`window_ends` DATETIME(6) NOT NULL, "
              "`blocked_until` DATETIME(6) NULL DEFAULT NULL, "
              "PRIMARY KEY (`counter`), "
              "KEY `idx_norvo_auth_throttle_window_ends` (`window_ends`)"
              ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci");
}

// The client addresses (IPv6 by /64) each account last signed in from.
errors::Status CreateKnownClients(sql::Querier& db) {
  return Exec(db,
              "CREATE TABLE IF NOT EXISTS `norvo_known_clients` ("
              "`customer_id` BIGINT UNSIGNED NOT NULL, "
              "`client` VARCHAR(64) CHARACTER SET ascii COLLATE ascii_bin NOT NULL, "
              "`last_seen` DATETIME(6) NOT NULL, "
              "PRIMARY KEY (`customer_id`, `client`)"
              ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci");
}

// The housekeeper finds expired refresh tokens by their expiry.
errors::Status RefreshTokenExpiryIndex(sql::Querier& db) {
  return sql::AddIndexIfMissing(db, "norvo_refresh_tokens", "expires_at", false,
                                "INDEX `idx_norvo_refresh_tokens_expires_at` (`expires_at`)");
}

// The live sessions of an account are read by (customer_id, ended_at); the housekeeping finds
// ended and expired ones by their times.
errors::Status CreateSessions(sql::Querier& db) {
  return Exec(db,
              "CREATE TABLE IF NOT EXISTS `norvo_sessions` ("
              "`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
              "`customer_id` BIGINT UNSIGNED NOT NULL, "
              "`created_at` DATETIME(6) NOT NULL, "
              "`last_refreshed_at` DATETIME(6) NOT NULL, "
              "`expires_at` DATETIME(6) NOT NULL, "
              "`user_agent` VARCHAR(255) NOT NULL DEFAULT '', "
              "`client` VARCHAR(64) NOT NULL DEFAULT '', "
              "`ended_at` DATETIME(6) NULL DEFAULT NULL, "
              "PRIMARY KEY (`id`), "
              "KEY `idx_norvo_sessions_customer` (`customer_id`, `ended_at`), "
              "KEY `idx_norvo_sessions_ended_at` (`ended_at`), "
              "KEY `idx_norvo_sessions_expires_at` (`expires_at`)"
              ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci");
}

errors::Status RefreshTokenSessions(sql::Querier& db) {
  if (auto added = sql::AddColumnIfMissing(db, "norvo_refresh_tokens", "session_id",
                                           "`session_id` BIGINT UNSIGNED NULL DEFAULT NULL");
      !added) {
    return added;
  }
  if (auto added = sql::AddColumnIfMissing(db, "norvo_refresh_tokens", "spent_at",
                                           "`spent_at` DATETIME(6) NULL DEFAULT NULL");
      !added) {
    return added;
  }
  return sql::AddIndexIfMissing(db, "norvo_refresh_tokens", "session_id", false,
                                "INDEX `idx_norvo_refresh_tokens_session_id` (`session_id`)");
}

// Each token gets a session of its own, numbered like the token (the table is new, so the
// numbers are free); a rerun after a failure finds the sessions it made and makes no others.
errors::Status SessionsForExistingTokens(sql::Querier& db) {
  if (auto made = Exec(db,
                       "INSERT IGNORE INTO `norvo_sessions` (`id`, `customer_id`, `created_at`, "
                       "`last_refreshed_at`, `expires_at`) SELECT `id`, `customer_id`, "
                       "COALESCE(`created_at`, NOW(6)), COALESCE(`created_at`, NOW(6)), "
                       "`expires_at` FROM `norvo_refresh_tokens` WHERE `session_id` IS NULL");
      !made) {
    return made;
  }
  return Exec(db,
              "UPDATE `norvo_refresh_tokens` SET `session_id` = `id` WHERE `session_id` IS NULL");
}

// The last authenticated request of a session, written at most once a minute by the
// authentication step; rows from before start from their last refresh.
errors::Status SessionLastActive(sql::Querier& db) {
  if (auto added = sql::AddColumnIfMissing(db, "norvo_sessions", "last_active_at",
                                           "`last_active_at` DATETIME(6) NULL DEFAULT NULL");
      !added) {
    return added;
  }
  return Exec(db,
              "UPDATE `norvo_sessions` SET `last_active_at` = `last_refreshed_at` WHERE "
              "`last_active_at` IS NULL");
}

constexpr std::array<Step, 27> kSteps = {{
    {"create norvo_refresh_tokens", CreateRefreshTokens},
    {"norvo_refresh_tokens columns", RefreshTokenColumns},
    {"norvo_refresh_tokens indexes", RefreshTokenIndexes},
    {"create norvo_shipped_texts", CreateShippedTexts},
    {"create norvo_auth_throttle", CreateAuthThrottle},
    {"create norvo_known_clients", CreateKnownClients},
    {"create norvo_account_approvals", CreateApprovals},
    {"existing accounts approved", ApproveExistingAccounts},
    {"create norvo_admin_audit", CreateAudit},
    {"create norvo_admin_guard with its row", CreateGuard},
    {"create norvo_catalogue_version with its row", CreateCatalogueVersion},
    {"create norvo_email_queue", CreateEmailQueue},
    {"create norvo_translation_memory", CreateTranslationMemory},
    {"create norvo_translation_budget with its row", CreateTranslationBudget},
    {"norvo_email_queue expiry and retention indexes", EmailQueueIndexes},
    {"create norvo_translation_jobs", CreateTranslationJobs},
    {"create norvo_translation_job_items", CreateTranslationJobItems},
    {"norvo_refresh_tokens expiry index", RefreshTokenExpiryIndex},
    {"create norvo_sessions", CreateSessions},
    {"norvo_refresh_tokens session and spent mark", RefreshTokenSessions},
    {"a session for each existing refresh token", SessionsForExistingTokens},
    {"norvo_admin_audit rows without an account", AuditWithoutAccount},
    {"norvo_email_queue message id", EmailQueueMessageID},
    {"create norvo_translation_account_budget", CreateTranslationAccountBudget},
    {"create norvo_translation_terms", CreateTranslationTerms},
    {"create norvo_text_provenance", CreateTextProvenance},
    {"norvo_sessions last activity", SessionLastActive},
}};

}  // namespace

std::span<const Step> Steps() { return kSteps; }

}  // namespace upgrade
