#pragma once
// Readiness for a load balancer: the service is ready when its database answers a read of one of
// its own tables within a short limit (a Galera node out of the primary component refuses it)
// and the translation catalogue has been loaded. A result is kept for about a second and only
// one check runs at a time, so frequent probes cost next to nothing.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/config/config.hpp"
#include "lib/errors/errors.hpp"
#include "lib/http/http.hpp"
#include "lib/sql/sql.hpp"

namespace ops {

class Readiness {
 public:
  struct Probe {
    std::function<errors::Status()> database;  // fails when the database does not answer
    std::function<bool()> catalogue_loaded;
    std::function<bool()> tables_upgraded;  // none: not checked
  };
  struct State {
    bool ready = false;
    std::string reason;  // why not, for the reply
  };

  explicit Readiness(Probe probe, std::chrono::milliseconds keep = std::chrono::seconds(1));

  // The kept result while it is fresh, or while another check runs; otherwise a new check.
  // Changes of state are logged, with the database's error when it is the cause.
  State Check();

 private:
  State Run();

  Probe probe_;
  const std::chrono::milliseconds keep_;
  std::mutex mu_;
  State last_{false, "not checked yet"};
  std::chrono::steady_clock::time_point checked_{};
  bool checking_ = false;
  bool checked_once_ = false;
};

// The probe of the process: a connection of its own to the configured database (2 s to
// connect and to read, so a hung server answers "not ready" quickly and the request pool is
// never waited on), reading norvo_language; and the process-wide translation store.
// `tables_upgraded` tells whether this instance's table upgrades have completed.
Readiness::Probe ProcessProbe(const config::DatabaseConfig& db,
                              std::function<bool()> tables_upgraded = {});

// GET /ready: 200 {"status": "ready"} or 503 {"reason": ..., "status": "not ready"}.
http::Handler ReadyHandler(std::shared_ptr<Readiness> readiness);

}  // namespace ops
