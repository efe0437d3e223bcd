/*
 * Runs a small HTTP server on its own thread that answers scrapes with the current metrics. The
 * constructor builds the app and its route, then starts the thread; the destructor shuts the app
 * down and joins.
 */
#include "app/ops/metrics_listener.hpp"

#include <unistd.h>

#include <cstdio>

#include "lib/log/log.hpp"
#include "lib/metrics/metrics.hpp"

namespace ops {

MetricsListener::MetricsListener(std::string address, std::function<void()> before_scrape) {
  http::Config cfg;
  cfg.loops = 1;        // a scrape now and then
  cfg.metrics = false;  // scrapes are not the service's requests
  app_ = std::make_unique<http::App>(std::move(cfg));
  app_->Get("/metrics", [before_scrape = std::move(before_scrape)](http::Ctx& c) {
    if (before_scrape) before_scrape();
    c.Set("Content-Type", metrics::kContentType);
    return c.Send(metrics::Scrape());
  });
  logging::Printf("Metrics available at http://{}/metrics", address);
  thread_ = std::thread([this, address = std::move(address)] {
    if (auto served = app_->Listen(address); !served) {
      logging::Print("Metrics listener stopped: " + served.error().What());
      // _exit runs no destructors and flushes no stdio buffers, so pending output is flushed
      // first.
      std::fflush(nullptr);
      _exit(1);
    }
  });
}

MetricsListener::~MetricsListener() {
  (void)app_->ShutdownWithTimeout(std::chrono::seconds(2));
  // The thread uses app_, and destroying a joinable std::thread terminates the process, so it must
  // end before the members go.
  thread_.join();
}

}  // namespace ops
