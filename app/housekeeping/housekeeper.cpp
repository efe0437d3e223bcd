#include <fmt/format.h>

#include "app/housekeeping/housekeeping.hpp"
#include "lib/log/log.hpp"

namespace housekeeping {
namespace {

// One run over the connected database; logs the rows deleted and any failure. A failed
// statement is logged by the pool as well, so the next run is simply tried at the interval.
void Run(const db::Database& db, std::span<const Sweep> sweeps, const Options& options) {
  auto pool = db.Pool();
  if (!pool) return;  // not connected yet: nothing to sweep
  auto report = RunOnce(**pool, sweeps, options);
  if (!report) {
    logging::Error("Housekeeping failed", {{"error", report.error().What()}});
    return;
  }
  for (size_t i = 0; i < report->deleted.size(); ++i) {
    if (report->deleted[i] > 0) {
      logging::Print(
          fmt::format("Housekeeping: deleted {} {}", report->deleted[i], sweeps[i].name));
    }
  }
}

}  // namespace

Housekeeper::Housekeeper(db::Database db, std::vector<Sweep> sweeps, Options options)
    : db_(std::move(db)), options_(std::move(options)) {
  // A zero or negative setting keeps its default.
  if (options_.interval <= std::chrono::milliseconds(0)) options_.interval = Options{}.interval;
  if (options_.batch <= 0) options_.batch = Options{}.batch;
  repeat_ = std::make_unique<async::Repeat>(
      options_.interval, [db = db_, sweeps = std::move(sweeps), options = options_]() {
        Run(db, sweeps, options);
        return std::optional<std::chrono::milliseconds>(options.interval);
      });
}

Housekeeper::~Housekeeper() {
  repeat_.reset();  // stops and joins the thread first
  if (auto pool = db_.Pool(); pool) (void)Release(**pool, options_);
}

}  // namespace housekeeping
