#include "app/delivery/web/server.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "app/delivery/web/errors_handler.hpp"
#include "app/utils/offload/offload.hpp"
#include "lib/async/async.hpp"
#include "lib/log/log.hpp"

namespace web {
namespace {

constexpr auto kShutdownTimeout = std::chrono::seconds(10);

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// A descriptor closed when it goes out of scope.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string ErrnoText(const char* call) {
  return fmt::format("{}: {}", call, std::strerror(errno));
}

// A limit that is unset (or failed to load) keeps the framework's default rather than none.
template <class Rep, class Period>
void SetLimit(std::chrono::milliseconds& limit, std::chrono::duration<Rep, Period> configured) {
  if (configured.count() > 0) {
    limit = std::max(std::chrono::milliseconds(1),
                     std::chrono::duration_cast<std::chrono::milliseconds>(configured));
  }
}

}  // namespace

http::Config HttpOptions(const config::ServerConfig& server) {
  http::Config options;
  options.error_handler = customErrorHandler;
  // No browser may guess another type than the one sent (a JSON reply or a product text read
  // as HTML or script).
  options.reply_headers = {{"X-Content-Type-Options", "nosniff"}};
  SetLimit(options.header_timeout, server.HeaderTimeout);
  SetLimit(options.io_timeout, server.IOTimeout);
  SetLimit(options.idle_timeout, server.IdleTimeout);
  if (server.MaxConnections > 0)
    options.max_connections = static_cast<size_t>(server.MaxConnections);
  for (const std::string& proxy : server.TrustedProxies) {
    if (auto net = http::ParseNetwork(proxy)) {
      options.trusted_proxies.push_back(*net);
    } else {
      logging::Error("SERVER_TRUSTED_PROXIES: not an address or network, ignored",
                     {{"value", proxy}});
    }
  }
  return options;
}

void ConfigureOffloadPools(const config::ServerConfig& server) {
  async::PoolSizes sizes;
  const auto positive = [](int64_t n, auto fallback) {
    return n > 0 ? static_cast<decltype(fallback)>(n) : fallback;
  };
  sizes.cpu_threads = positive(server.CpuThreads, sizes.cpu_threads);
  sizes.blocking_threads = positive(server.BlockingThreads, sizes.blocking_threads);
  sizes.queue_limit = positive(server.OffloadQueueLimit, sizes.queue_limit);
  async::ConfigurePools(sizes);
  offload::Configure(offload::FromSettings(server));
}

void BlockStopSignals() {
  sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

Server Server::New(http::App& app, const config::Config& cfg) { return Server(app, cfg); }

errors::Status Server::Setup(const Handlers& handlers) {
  InstallMiddleware(app_, handlers);
  InstallOriginChecks(app_, cfg_);
  InstallGeneralRoutes(app_, cfg_, handlers);

  api_ = app_.MakeGroup("/api/v1");
  public_ = api_->MakeGroup("/public");
  restricted_ = api_->MakeGroup("/restricted", {handlers.authenticate, handlers.approved});

  InstallApiRoutes(*api_, handlers);
  InstallAuthRoutes(*public_, handlers);
  InstallRestrictedRoutes(*restricted_, handlers);
  InstallFrontEnd(app_, cfg_);
  return {};
}

errors::Status Server::Run() {
  const std::string address = fmt::format("{}:{}", cfg_.Server.Host, cfg_.Server.Port);
  logging::Printf("Starting server on {}", address);
  logging::Printf("Swagger UI available at http://{}/swagger/index.html", address);
  logging::Printf("OpenAPI JSON available at http://{}/openapi.json", address);

  // The main thread waits for a stop signal or for the listener's failure, which it learns of
  // through an eventfd: nothing from outside the process can raise that.
  const sigset_t stop = StopSignals();
  const Fd signals{::signalfd(-1, &stop, SFD_CLOEXEC)};
  const Fd listener_failed{::eventfd(0, EFD_CLOEXEC)};
  if (signals.fd < 0) return errors::Fail(errors::New(ErrnoText("signalfd")));
  if (listener_failed.fd < 0) return errors::Fail(errors::New(ErrnoText("eventfd")));

  std::optional<errors::Error> listen_error;
  std::thread listener([&] {
    if (auto served = app_.Listen(address); !served) {
      logging::Print("Server stopped: " + served.error().What());
      listen_error = served.error();
      const uint64_t one = 1;
      while (::write(listener_failed.fd, &one, sizeof one) < 0 && errno == EINTR) {
      }
    }
  });

  // The stop signals stay blocked from here on, so a second one during shutdown is absorbed.
  pollfd waits[2] = {{signals.fd, POLLIN, 0}, {listener_failed.fd, POLLIN, 0}};
  while (::poll(waits, 2, -1) < 0 && errno == EINTR) {
  }
  if (waits[1].revents != 0) {
    listener.join();
    // A listener that cannot open must end the process, or a supervisor never learns of it.
    return errors::Fail(*listen_error);
  }

  logging::Print("Shutting down server...");
  for (const auto& step : on_stop_) step();
  shutdown_deadline_ = std::chrono::steady_clock::now() + kShutdownTimeout;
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
