#include <fmt/format.h>

#include <algorithm>

#include "app/housekeeping/housekeeping.hpp"
#include "app/lease/lease.hpp"

namespace housekeeping {
namespace {

// Long enough to outlive a slow run and the pause to the next one, so the holder keeps it.
std::chrono::seconds LeaseTTL(const Options& options) {
  const auto interval = std::chrono::ceil<std::chrono::seconds>(options.interval);
  return std::max<std::chrono::seconds>(std::chrono::seconds(60), 3 * interval);
}

lease::Lease LeaseOf(const Options& options) {
  return options.holder.empty() ? lease::Lease(std::string(kLease))
                                : lease::Lease(std::string(kLease), options.holder);
}

std::string Placeholders(size_t n) {
  std::string out = "?";
  for (size_t i = 1; i < n; ++i) out += ", ?";
  return out;
}

// One chunk: the keys of rows that may go (a plain read, no locks), then a delete of exactly
// those keys with the condition checked again. Returns the rows deleted and whether more may
// be left.
errors::Result<std::pair<uint64_t, bool>> Chunk(sql::Querier& db, const Sweep& sweep, sql::Time now,
                                                int64_t limit) {
  const std::vector<sql::Value> args = sweep.args ? sweep.args(now) : std::vector<sql::Value>{};
  std::vector<sql::Value> read_args = args;
  read_args.emplace_back(limit);
  auto keys = db.Query(fmt::format("SELECT `{}` FROM `{}` WHERE {} LIMIT ?", sweep.key, sweep.table,
                                   sweep.condition),
                       read_args);
  if (!keys) return errors::Fail(keys.error());
  if (keys->empty()) return std::pair<uint64_t, bool>{0, false};

  std::vector<sql::Value> delete_args;
  delete_args.reserve(keys->size() + args.size());
  for (const sql::Row& row : *keys) delete_args.push_back(row[0]);
  delete_args.insert(delete_args.end(), args.begin(), args.end());
  auto done = db.Exec(fmt::format("DELETE FROM `{}` WHERE `{}` IN ({}) AND ({})", sweep.table,
                                  sweep.key, Placeholders(keys->size()), sweep.condition),
                      delete_args);
  if (!done) return errors::Fail(done.error());
  return std::pair<uint64_t, bool>{done->rows_affected,
                                   static_cast<int64_t>(keys->size()) == limit};
}

}  // namespace

errors::Result<Report> RunOnce(sql::Querier& db, std::span<const Sweep> sweeps,
                               const Options& options) {
  const lease::Lease held = LeaseOf(options);
  const std::chrono::seconds ttl = LeaseTTL(options);
  Report report;
  auto taken = held.Acquire(db, ttl);
  if (!taken) return errors::Fail(taken.error());
  if (!*taken) return report;
  report.held = true;
  const int64_t chunk = std::max<int64_t>(1, std::min(options.chunk, options.batch));
  for (const Sweep& sweep : sweeps) {
    uint64_t deleted = 0;
    for (bool more = true; more && static_cast<int64_t>(deleted) < options.batch;) {
      // Another instance may have taken over after a stall here: stop rather than sweep beside it.
      auto renewed = held.Renew(db, ttl);
      if (!renewed) return errors::Fail(renewed.error());
      if (!*renewed) {
        report.held = false;
        report.deleted.push_back(deleted);
        return report;
      }
      const int64_t limit = std::min<int64_t>(chunk, options.batch - static_cast<int64_t>(deleted));
      auto step = Chunk(db, sweep, sql::Now(), limit);
      if (!step) {
        return errors::Fail(errors::Wrap("sweep of " + sweep.name, step.error()));
      }
      deleted += step->first;
      more = step->second;
    }
    report.deleted.push_back(deleted);
  }
  return report;
}

errors::Status Release(sql::Querier& db, const Options& options) {
  return LeaseOf(options).Release(db);
}

}  // namespace housekeeping
