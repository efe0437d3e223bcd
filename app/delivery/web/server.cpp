#include "app/delivery/web/server.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/delivery/web/routes.hpp"
#include "lib/log/log.hpp"

namespace web {
namespace {

constexpr auto kShutdownTimeout = std::chrono::seconds(10);
// Raised by the listener thread at the main thread when the listener cannot serve.
constexpr int kListenerFailed = SIGUSR1;

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, kListenerFailed);
  return set;
}

}  // namespace

void BlockStopSignals() {
  sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

Server Server::New(http::App& app, const config::Config& cfg) { return Server(app, cfg); }

errors::Status Server::Setup() {
  InstallMiddleware(app_);
  InstallGeneralRoutes(app_, cfg_);

  api_ = app_.MakeGroup("/api/v1");
  public_ = api_->MakeGroup("/public");
  restricted_ = api_->MakeGroup("/restricted");

  InstallApiRoutes(*api_, cfg_);
  InstallRestrictedRoutes(*restricted_, cfg_);
  InstallFrontEnd(app_);
  return {};
}

errors::Status Server::Run() {
  const std::string address = fmt::format("{}:{}", cfg_.Server.Host, cfg_.Server.Port);
  logging::Printf("Starting server on {}", address);
  logging::Printf("Swagger UI available at http://{}/swagger/index.html", address);
  logging::Printf("OpenAPI JSON available at http://{}/openapi.json", address);

  std::optional<errors::Error> listen_error;
  const pthread_t main_thread = pthread_self();
  std::thread listener([&] {
    if (auto served = app_.Listen(address); !served) {
      logging::Print("Server stopped: " + served.error().What());
      listen_error = served.error();
      pthread_kill(main_thread, kListenerFailed);
    }
  });

  // The stop signals stay blocked from here on, so a second one during shutdown is absorbed.
  const sigset_t waited = StopSignals();
  int signal = 0;
  while (sigwait(&waited, &signal) != 0) {
  }
  if (signal == kListenerFailed) {
    listener.join();
    // A listener that cannot open must end the process, or a supervisor never learns of it.
    return errors::Fail(*listen_error);
  }

  logging::Print("Shutting down server...");
  if (auto stopped = app_.ShutdownWithTimeout(kShutdownTimeout); !stopped) {
    logging::Print("Shutdown error: " + stopped.error().What());
    // Requests are still running on other threads: leave without running destructors.
    _exit(1);
  }
  listener.join();
  logging::Print("Server exited cleanly");
  return {};
}

}  // namespace web
