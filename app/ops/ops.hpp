#pragma once
// What operators run the service with beyond its API: the log line format and the metrics
// listener with the service's own metrics.

#include "app/config/config.hpp"

namespace ops {

// Applies LOG_FORMAT from the process environment before the configuration is read, so that
// the configuration's own lines are already in that format.
void EarlyLogFormat();
// Applies the configured LOG_FORMAT ("text" or "json"; anything else is logged and keeps text).
void ApplyLogFormat(const config::ServerConfig& server);
// Turns recording of metrics on when METRICS_PORT is set, before anything records (the start-up
// catalogue load counts).
void EnableMetrics(const config::ServerConfig& server);

}  // namespace ops
