/*
 * Creates the counters and histograms of a route label up front, then records a request by turning
 * its method and status into array positions. Creation and recording use the same order of names,
 * which is what ties a slot to its labels. The gauge of requests in flight is separate: one for
 * the process, made on first use.
 */
#include "lib/http/request_metrics.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "lib/http/table.hpp"

namespace http {
namespace {

// "other" must stay last, because MethodIndex uses its position as the fallback. The size must
// equal kMethods.
constexpr std::array<std::string_view, 8> kMethodNames = {"GET",    "HEAD",  "POST",    "PUT",
                                                          "DELETE", "PATCH", "OPTIONS", "other"};
constexpr std::array<std::string_view, 5> kClassNames = {"1xx", "2xx", "3xx", "4xx", "5xx"};

const metrics::Desc kRequests{
    .name = "http_requests_total",
    .help = "Requests answered, by route pattern, method and status class",
    .hide_unused = true};
const metrics::Desc kLatency{.name = "http_request_duration_seconds",
                             .help =
                                 "Time from a complete request head to the reply, by route "
                                 "pattern and method",
                             .hide_unused = true};

size_t MethodIndex(std::string_view method) {
  // The search stops before "other", and a miss returns that end: "TRACE" gives 7. Case matters,
  // so "get" also lands there.
  const auto it = std::find(kMethodNames.begin(), kMethodNames.end() - 1, method);
  return static_cast<size_t>(it - kMethodNames.begin());
}

}  // namespace

std::shared_ptr<const RouteMetrics> RouteMetrics::For(std::string_view route) {
  auto m = std::make_shared<RouteMetrics>();
  for (size_t i = 0; i < kMethods; ++i) {
    for (size_t k = 0; k < kClasses; ++k) {
      m->requests_[i][k] = metrics::NewCounter(
          kRequests, {{"route", route}, {"method", kMethodNames[i]}, {"status", kClassNames[k]}});
    }
    m->latency_[i] =
        metrics::NewHistogram(kLatency, {{"route", route}, {"method", kMethodNames[i]}});
  }
  return m;
}

void RouteMetrics::Record(std::string_view method, int status, double seconds) const {
  const size_t m = MethodIndex(method);
  // Clamping keeps the index within 0 to 4: 204 gives 1 ("2xx"), and a status of 0 counts as
  // "1xx".
  const size_t k = static_cast<size_t>(std::clamp(status / 100, 1, 5) - 1);
  requests_[m][k].Inc();
  latency_[m].Observe(seconds);
}

const metrics::Gauge& RequestsInFlight() {
  static const metrics::Gauge gauge =
      metrics::NewGauge({"http_requests_in_flight", "Requests whose reply is not yet made"});
  return gauge;
}

}  // namespace http
