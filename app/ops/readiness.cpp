/*
 * Decides whether the process may receive traffic and answers the readiness request with the
 * result. The handler calls Check, which returns the kept state or lets one caller do a new Run
 * over the probe's functions. Run takes the lock only for a moment to compare with the last state,
 * so Check must have released it first. ProcessProbe supplies the real probe, whose copies share
 * one lazily opened connection pool.
 */
#include "app/ops/readiness.hpp"

#include <boost/json/object.hpp>

#include "app/utils/i18n/i18n.hpp"
#include "lib/log/log.hpp"

namespace ops {

Readiness::Readiness(Probe probe, std::chrono::milliseconds keep)
    : probe_(std::move(probe)), keep_(keep) {}

Readiness::State Readiness::Check() {
  {
    std::lock_guard lock(mu_);
    const auto now = std::chrono::steady_clock::now();
    // While a check is running, other callers get the previous state however old it is, and before
    // the first one ends that is "not checked yet". With a keep of 1000 ms, a call 999 ms after a
    // check reuses its result and one at 1000 ms starts a new check.
    if (checking_ || (checked_once_ && now - checked_ < keep_)) return last_;
    checking_ = true;
  }
  // The check suspends the request on the database, never holding the lock.
  State fresh = Run();
  std::lock_guard lock(mu_);
  checking_ = false;
  checked_once_ = true;
  // The clock is read again because Run may have taken seconds; the keep time counts from the end
  // of the check.
  checked_ = std::chrono::steady_clock::now();
  last_ = fresh;
  return fresh;
}

Readiness::State Readiness::Run() {
  State state{true, ""};
  // Goes to the log only; the reply carries just the fixed reason.
  std::string detail;
  // The first failing test gives the reason, so a silent database hides the later two.
  if (auto answered = probe_.database(); !answered) {
    state = {false, "the database does not answer"};
    detail = answered.error().What();
  } else if (probe_.tables_upgraded && !probe_.tables_upgraded()) {
    // Beside other instances starting at once: traffic waits for this one's tables.
    state = {false, "the table upgrades have not completed"};
  } else if (!probe_.catalogue_loaded()) {
    state = {false, "the translation catalogue is not loaded"};
  }
  bool changed;
  {
    std::lock_guard lock(mu_);
    // Check stores the new state only after Run returns, so last_ is still the previous one here.
    // The first result counts as a change and is logged even when it equals the initial state.
    changed = !checked_once_ || last_.ready != state.ready || last_.reason != state.reason;
  }
  if (changed && state.ready) {
    logging::Print("Ready");
  } else if (changed) {
    logging::Error("Not ready", {{"reason", state.reason}, {"error", detail}});
  }
  return state;
}

Readiness::Probe ProcessProbe(const config::DatabaseConfig& db,
                              std::function<bool()> tables_upgraded) {
  struct Connection {
    std::mutex mu;  // Readiness runs one check at a time; this only orders the memory
    std::shared_ptr<sql::Pool> pool;
    errors::Result<sql::Options> options;
  };
  auto conn = std::make_shared<Connection>();
  conn->options = sql::ParseDSN(config::GetDSN(db));
  if (conn->options) {
    conn->options->connect_timeout = std::chrono::seconds(2);
    conn->options->read_timeout = std::chrono::seconds(2);
    conn->options->write_timeout = std::chrono::seconds(2);
    conn->options->acquire_timeout = std::chrono::seconds(2);
    conn->options->log_errors = false;  // a state change is logged once, not every probe
  }
  Readiness::Probe probe;
  probe.database = [conn]() -> errors::Status {
    // A DSN that does not parse makes each check fail here, instead of failing when the probe is
    // built.
    if (!conn->options) return errors::Fail(conn->options.error());
    std::shared_ptr<sql::Pool> pool;
    {
      std::lock_guard lock(conn->mu);
      pool = conn->pool;
    }
    // Opened by the first check. After a failed open the shared pool stays empty, so the next
    // check tries again.
    if (!pool) {
      auto opened = sql::Pool::Open(*conn->options);
      if (!opened) return errors::Fail(opened.error());
      (*opened)->SetMaxOpenConns(1);
      (*opened)->SetMaxIdleConns(1);
      pool = *opened;
      std::lock_guard lock(conn->mu);
      conn->pool = pool;
    }
    // Only an error counts as failure; the number of rows read is not looked at.
    auto read = pool->Query("SELECT 1 FROM norvo_language LIMIT 1");
    if (!read) return errors::Fail(read.error());
    return {};
  };
  probe.catalogue_loaded = [] { return i18n::TransStore().Loaded(); };
  probe.tables_upgraded = std::move(tables_upgraded);
  return probe;
}

http::Handler ReadyHandler(std::shared_ptr<Readiness> readiness) {
  return [readiness = std::move(readiness)](http::Ctx& c) {
    const Readiness::State state = readiness->Check();
    // A stored reply would hide a change of state from whoever polls.
    c.Set("Cache-Control", "no-store");
    if (state.ready) return c.JSON(boost::json::object{{"status", "ready"}});
    c.Status(503);
    return c.JSON(boost::json::object{{"reason", state.reason}, {"status", "not ready"}});
  };
}

}  // namespace ops
