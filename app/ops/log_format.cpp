/*
 * Chooses the log format and switches metrics on at start-up: first from the raw environment, then
 * from the parsed configuration, whose value wins.
 */
#include <cstdlib>
#include <string_view>

#include "app/ops/ops.hpp"
#include "lib/log/log.hpp"
#include "lib/metrics/metrics.hpp"

namespace ops {

void EarlyLogFormat() {
  const char* value = std::getenv("LOG_FORMAT");
  if (value != nullptr && std::string_view(value) == "json") {
    logging::SetFormat(logging::Format::kJson);
  }
}

void ApplyLogFormat(const config::ServerConfig& server) {
  if (server.LogFormat == "json") {
    logging::SetFormat(logging::Format::kJson);
    return;
  }
  // Text is set before the error is logged, so that line already comes out as text even when
  // EarlyLogFormat had chosen JSON.
  logging::SetFormat(logging::Format::kText);
  if (server.LogFormat != "text") {
    logging::Error("LOG_FORMAT is neither text nor json: text lines are written",
                   {{"value", server.LogFormat}});
  }
}

void EnableMetrics(const config::ServerConfig& server) {
  if (server.MetricsPort <= 0) return;
  metrics::SetNamespace("norvo");
  metrics::Enable(true);
}

}  // namespace ops
