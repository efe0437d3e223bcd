/*
 * Brings the tables up to the number of steps in the options while a lease lets one instance at a
 * time do the work. Run prepares the version and lease tables, then loops: it returns once the
 * stored version reaches the target, otherwise it tries for the lease and either runs the missing
 * steps or sleeps and looks again until the deadline. The stored version counts finished steps and
 * so is the index of the next one, which means steps may be appended but not reordered or removed.
 */
#include <fmt/format.h>

#include <thread>

#include "app/lease/lease.hpp"
#include "app/upgrade/upgrade.hpp"
#include "lib/log/log.hpp"

namespace upgrade {
namespace {

constexpr std::string_view kLeaseName = "table-upgrade";

constexpr std::string_view kVersionTable =
    "CREATE TABLE IF NOT EXISTS `norvo_schema_version` ("
    "`name` VARCHAR(64) NOT NULL, "
    "`version` BIGINT NOT NULL, "
    "`updated_at` DATETIME(6) NOT NULL, "
    "PRIMARY KEY (`name`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin";
// The update that changes nothing keeps a version already stored, so this can run at every start.
constexpr std::string_view kVersionRow =
    "INSERT INTO `norvo_schema_version` (`name`, `version`, `updated_at`) "
    "VALUES ('tables', 0, NOW(6)) ON DUPLICATE KEY UPDATE `name` = `name`";
// Moves the version only from the one this step started at, so a step is never counted twice.
constexpr std::string_view kAdvance =
    "UPDATE `norvo_schema_version` SET `version` = ?, `updated_at` = NOW(6) "
    "WHERE `name` = 'tables' AND `version` = ?";

errors::Status Base(sql::Querier& db) {
  if (auto made = db.Exec(kVersionTable); !made) return errors::Fail(made.error());
  if (auto row = db.Exec(kVersionRow); !row) return errors::Fail(row.error());
  return lease::EnsureTable(db);
}

// Runs the missing steps; the caller holds the lease. False when another instance had just run
// them all.
errors::Result<bool> RunSteps(sql::Querier& db, const Options& options, const lease::Lease& held) {
  auto stored = StoredVersion(db);  // again, under the lease
  if (!stored) return errors::Fail(stored.error());
  const auto target = static_cast<int64_t>(options.steps.size());
  if (*stored >= target) return false;
  // With version 3 stored and 5 steps, this runs steps[3] and steps[4], called 4 and 5 in errors,
  // and stores 4, then 5.
  for (int64_t version = *stored; version < target; ++version) {
    const Step& step = options.steps[static_cast<size_t>(version)];
    // If a step succeeds but its version is not stored, the next run repeats it, so steps must
    // tolerate being run twice.
    if (auto ran = step.run(db); !ran) {
      return errors::Fail(
          errors::Wrap(fmt::format("step {} ({})", version + 1, step.what), ran.error()));
    }
    auto advanced = db.Exec(kAdvance, {version + 1, version});
    if (!advanced) return errors::Fail(advanced.error());
    if (advanced->rows_affected != 1) {
      return errors::Fail(
          errors::Errorf("version moved by someone else during step {}", version + 1));
    }
    // Renewing after each step means the lease time has to cover the longest step, not the whole
    // upgrade.
    auto renewed = held.Renew(db, options.lease_ttl);
    if (!renewed) return errors::Fail(renewed.error());
    if (!*renewed) return errors::Fail(errors::New("the upgrade lease expired"));
  }
  return true;
}

}  // namespace

const errors::Error ErrUpgradeTimeout =
    errors::New("another instance's table upgrade did not finish in time");

errors::Result<int64_t> StoredVersion(sql::Querier& db) {
  auto row = db.QueryRow("SELECT `version` FROM `norvo_schema_version` WHERE `name` = 'tables'");
  if (!row) {
    if (errors::Is(row.error(), sql::ErrRecordNotFound)) return 0;
    return errors::Fail(row.error());
  }
  return (*row)[0].Int64();
}

errors::Result<Outcome> Run(sql::Querier& db, const Options& options) {
  if (auto base = Base(db); !base) return errors::Fail(base.error());
  const lease::Lease upgrade(std::string(kLeaseName),
                             options.holder.empty() ? lease::ThisProcess() : options.holder);
  const auto target = static_cast<int64_t>(options.steps.size());
  const auto deadline = std::chrono::steady_clock::now() + options.wait;
  bool waited = false;
  for (;;) {
    auto stored = StoredVersion(db);
    if (!stored) return errors::Fail(stored.error());
    // A version above the target, left by a program with more steps, also counts as current.
    if (*stored >= target) return waited ? Outcome::kWaited : Outcome::kCurrent;

    // On a cluster two nodes taking the lease at once may see a conflict error: it counts as
    // not taken, and the next look decides.
    auto taken = upgrade.Acquire(db, options.lease_ttl);
    if (taken && *taken) {
      // The lease is released before the result is looked at, so after a failed step others need
      // not wait for it to expire.
      auto ran = RunSteps(db, options, upgrade);
      (void)upgrade.Release(db);
      if (!ran) return errors::Fail(ran.error());
      if (*ran) return Outcome::kUpgraded;
      return waited ? Outcome::kWaited : Outcome::kCurrent;
    }
    // Checked after the attempt, so even a wait of zero gives one try.
    if (std::chrono::steady_clock::now() >= deadline) {
      return errors::Fail(taken ? ErrUpgradeTimeout : taken.error());
    }
    if (!waited && options.waiting) options.waiting();
    waited = true;
    std::this_thread::sleep_for(options.poll);
  }
}

bool RunAtStartUp(sql::Querier& db) {
  Options options;
  options.waiting = [] {
    logging::Print("Waiting for another instance to finish the table upgrade");
  };
  auto done = Run(db, options);
  if (!done) {
    logging::Error("Table upgrade failed", {{"error", done.error().What()}});
    return false;
  }
  if (*done == Outcome::kUpgraded) {
    logging::Printf("Tables upgraded to version {}", options.steps.size());
  }
  return true;
}

}  // namespace upgrade
