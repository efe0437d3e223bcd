#pragma once
// The request metrics of one route label (internal to the framework): a counter per method and
// status class, a latency histogram per method, made once at registration so that recording
// only indexes arrays.

#include <chrono>
#include <memory>
#include <string_view>

#include "lib/metrics/metrics.hpp"

namespace http {

inline constexpr std::string_view kStaticRoute = "static";
inline constexpr std::string_view kUnmatchedRoute = "unmatched";

class RouteMetrics {
 public:
  static std::shared_ptr<const RouteMetrics> For(std::string_view route);
  void Record(std::string_view method, int status, double seconds) const;

 private:
  static constexpr size_t kMethods = 8;  // seven named, then "other"
  static constexpr size_t kClasses = 5;  // 1xx to 5xx
  metrics::Counter requests_[kMethods][kClasses];
  metrics::Histogram latency_[kMethods];
};

// Requests being served, over every loop.
const metrics::Gauge& RequestsInFlight();

}  // namespace http
