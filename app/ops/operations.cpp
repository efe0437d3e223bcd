/*
 * Registers gauges that work out their value when they are read, then starts the listener that
 * serves them. The pool, e-mail and language callbacks hold references to the objects they read,
 * so those must outlive this one. The day's translation figure takes another path: a hook run
 * before each scrape reads it from the database into an atomic, and its gauge only loads that
 * atomic. With a metrics port of zero or less, nothing is registered and no listener exists.
 */
#include "app/ops/operations.hpp"

#include <fmt/format.h>

namespace ops {

Operations::Operations(const config::ServerConfig& server, Sources s) {
  if (server.MetricsPort <= 0) return;

  // The pool appears once the database is connected; until then it has nothing open.
  const auto pool_stat = [&db = s.db](int64_t sql::PoolStats::*member) {
    // db refers to the object behind s.db, not to the parameter s, so the callback stays valid
    // after the constructor returns.
    return [&db, member] {
      auto pool = db.Pool();
      return pool ? static_cast<double>((*pool)->Stats().*member) : 0.0;
    };
  };
  gauges_.push_back(metrics::NewGaugeFunc(
      {"db_pool_connections_open", "Database connections open or being opened"}, {},
      pool_stat(&sql::PoolStats::open)));
  gauges_.push_back(
      metrics::NewGaugeFunc({"db_pool_connections_idle", "Database connections open and idle"}, {},
                            pool_stat(&sql::PoolStats::idle)));
  gauges_.push_back(metrics::NewGaugeFunc(
      {"db_pool_waiters", "Statements waiting for a free database connection"}, {},
      pool_stat(&sql::PoolStats::waiting)));
  const emailService::Outbox& outbox = s.outbox;
  gauges_.push_back(metrics::NewGaugeFunc(
      {"email_queue_depth", "E-mails waiting to be sent (with the durable queue: by any instance)"},
      {}, [&outbox] {
        // Without a stored figure the depth is Pending() alone: 3 pending and 5 stored give 8, 3
        // pending and nothing stored give 3.
        const auto stored = outbox.Stored();
        return static_cast<double>(outbox.Pending()) +
               static_cast<double>(stored ? stored->depth : 0);
      }));
  if (outbox.Durable()) {
    gauges_.push_back(metrics::NewGaugeFunc(
        {"email_queue_oldest_seconds", "Age of the oldest e-mail waiting in the durable queue"}, {},
        [&outbox] {
          const auto stored = outbox.Stored();
          return stored ? stored->oldest_seconds : 0.0;
        }));
    gauges_.push_back(metrics::NewGaugeFunc(
        {"email_queue_failed", "E-mails of the durable queue kept as failed after their attempts"},
        {}, [&outbox] {
          const auto stored = outbox.Stored();
          return static_cast<double>(stored ? stored->failed : 0);
        }));
  }
  gauges_.push_back(metrics::NewGaugeFunc(
      {"language_copy_age_seconds",
       "Seconds since the in-memory copy of the language table was last read (-1: never)"},
      {}, [&langs = s.langs] {
        const auto age = langs.Languages().Age();
        return age ? std::chrono::duration<double>(*age).count() : -1.0;
      }));

  std::function<void()> before_scrape;
  // Without a translator neither budget gauge exists and before_scrape stays empty, which the
  // listener skips.
  if (s.translator != nullptr) {
    gauges_.push_back(metrics::NewGaugeFunc(
        {"translation_budget_day_characters",
         "Characters sent to Cloud Translation today (the database's date) by every instance"},
        {}, [this] { return static_cast<double>(translation_chars_today_.load()); }));
    gauges_.push_back(metrics::NewGaugeFunc(
        {"translation_budget_daily_cap",
         "Daily cap of characters sent to Cloud Translation (0: none)"},
        {}, [cap = s.translator->DailyCap()] { return static_cast<double>(cap); }));
    // One row read by its key per scrape; a failed read keeps the last figure (the statement's
    // failure is counted with the others).
    before_scrape = [this, translator = s.translator] {
      if (auto today = translator->CharactersToday(); today) translation_chars_today_ = *today;
    };
  }

  // Started last, because a scrape may arrive as soon as the thread listens and should find the
  // gauges registered.
  listener_ = std::make_unique<MetricsListener>(
      fmt::format("{}:{}", server.MetricsHost, server.MetricsPort), std::move(before_scrape));
}

}  // namespace ops
