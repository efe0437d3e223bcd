#pragma once
// The metrics listener: GET /metrics in the Prometheus text format on an address of its own
// (METRICS_HOST:METRICS_PORT), never on the public port. Its own requests are not counted.

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "lib/http/http.hpp"

namespace ops {

class MetricsListener {
 public:
  // Listens on "host:port" on a thread of its own; ends the process when it cannot listen, as
  // the main listener does, so that a supervisor learns of it. `before_scrape`, when set, runs
  // before each scrape is written, outside the registry's lock, so that it may wait on the
  // database to refresh what read gauges show.
  explicit MetricsListener(std::string address, std::function<void()> before_scrape = {});
  ~MetricsListener();  // stops listening
  MetricsListener(const MetricsListener&) = delete;
  MetricsListener& operator=(const MetricsListener&) = delete;

 private:
  std::unique_ptr<http::App> app_;
  std::thread thread_;
};

}  // namespace ops
