#pragma once
// Table upgrades: one ordered list of steps (steps.cpp) that bring the service's own tables to
// the shape this build needs, with the version reached kept in norvo_schema_version. The version
// and lease tables are made first, outside any lease; the missing steps then run under the lease
// "table-upgrade", so that of several instances starting at once one upgrades and the others
// wait for the version to be reached. Tables of the shop (ps_product_lang) are never altered.

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "lib/errors/errors.hpp"
#include "lib/sql/sql.hpp"

namespace upgrade {

// One step. It must be idempotent (create if missing, add if missing, backfill what is unset):
// a step that failed or whose instance died part-way is run again from its start.
struct Step {
  std::string_view what;  // for the log
  errors::Status (*run)(sql::Querier& db);
};

// The service's steps in order: after step n the tables are at version n. Append only; never
// change or remove a step that has shipped.
std::span<const Step> Steps();

// Returned when another instance holds the upgrade and the version is not reached in time.
extern const errors::Error ErrUpgradeTimeout;

struct Options {
  std::span<const Step> steps = Steps();
  std::string holder;  // empty: lease::ThisProcess()
  // How long to wait for another instance's upgrade, and how often to look.
  std::chrono::milliseconds wait = std::chrono::minutes(2);
  std::chrono::milliseconds poll = std::chrono::milliseconds(250);
  // How long the lease holds between two steps (each step renews it).
  std::chrono::seconds lease_ttl = std::chrono::seconds(60);
  // Called once when this instance starts waiting for another's upgrade.
  std::function<void()> waiting;
};

enum class Outcome {
  kCurrent,   // the stored version was already reached
  kUpgraded,  // this instance ran the missing steps
  kWaited,    // another instance ran them while this one waited
};

// Brings the tables to the version of `options.steps`. Blocks the calling thread (start-up or
// the connecting thread; never a request). A stored version above this build's is left alone.
errors::Result<Outcome> Run(sql::Querier& db, const Options& options = {});

// The version stored in norvo_schema_version (0 before any step ran).
errors::Result<int64_t> StoredVersion(sql::Querier& db);

// The start-up step: Run, logging what happened and any failure (the service then goes on and
// the routes that need missing tables answer with database errors, and it is not ready). True
// when the tables are at this build's version.
bool RunAtStartUp(sql::Querier& db);

}  // namespace upgrade
