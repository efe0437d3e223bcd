#pragma once
// The metrics of the service's calls to Google, by kind ("oauth_token", "userinfo",
// "translate"): keep the result in a static at the call site.

#include <string_view>

#include "lib/metrics/metrics.hpp"

namespace ops {

inline metrics::Calls GoogleCalls(std::string_view kind) {
  return {
      metrics::NewHistogram({"google_call_duration_seconds", "Time of calls to Google, by kind"},
                            {{"kind", kind}}),
      metrics::NewCounter({"google_call_failures_total", "Calls to Google that failed, by kind"},
                          {{"kind", kind}})};
}

}  // namespace ops
