#pragma once
// The HTTP service: ties the application to the configuration, installs the middleware chain
// and the route table, and runs the listener until SIGINT or SIGTERM.

#include <chrono>
#include <functional>
#include <vector>
#include <optional>

#include "app/config/config.hpp"
#include "app/delivery/web/routes.hpp"
#include "lib/errors/errors.hpp"
#include "lib/http/http.hpp"

namespace web {

class Server {
 public:
  static Server New(http::App& app, const config::Config& cfg);

  http::App& App() { return app_; }
  const config::Config& Cfg() const { return cfg_; }

  // Installs the middleware chain and every route, in the order requests try them.
  errors::Status Setup(const Handlers& handlers);
  // Listens, waits for SIGINT or SIGTERM, shuts down; returns once the shutdown is complete.
  // The two signals must already be blocked in every thread (see BlockStopSignals).
  errors::Status Run();
  // When the shutdown that Run began must be complete (signal time plus the limit); work that
  // outlives the listener (queued e-mails) finishes by then.
  std::chrono::steady_clock::time_point ShutdownDeadline() const { return shutdown_deadline_; }
  // Runs `step` as soon as a stop signal arrives, before the listener shuts down: background
  // work stops taking new work at once rather than after the requests' limit.
  void OnStop(std::function<void()> step) { on_stop_.push_back(std::move(step)); }

 private:
  Server(http::App& app, const config::Config& cfg) : app_(app), cfg_(cfg) {}

  http::App& app_;
  const config::Config& cfg_;
  std::optional<http::Group> api_;
  std::optional<http::Group> public_;
  std::optional<http::Group> restricted_;
  std::chrono::steady_clock::time_point shutdown_deadline_{};
  std::vector<std::function<void()>> on_stop_;
};

// The HTTP framework's settings: the JSON error handler and the server's time and connection
// limits from the configuration (unset ones keep the framework's defaults).
http::Config HttpOptions(const config::ServerConfig& server);

// Sizes the offload pools from the configuration; call before anything uses them.
void ConfigureOffloadPools(const config::ServerConfig& server);

// Blocks SIGINT and SIGTERM in the calling thread and in every thread it starts afterwards, so
// that they queue up for Run instead of ending the process. Call first thing in main.
void BlockStopSignals();

}  // namespace web
