#pragma once
// The service's own metrics that are read rather than recorded (database pool, e-mail queue,
// language copy, translation budget), and the metrics listener; made by the composition root
// after what they read, and gone before it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/config/config.hpp"
#include "app/db/db.hpp"
#include "app/ops/metrics_listener.hpp"
#include "app/service/emailService/outbox.hpp"
#include "app/service/langsService/lang_service.hpp"
#include "app/service/translationService/translationService.hpp"
#include "lib/metrics/metrics.hpp"

namespace ops {

class Operations {
 public:
  struct Sources {
    const db::Database& db;
    const langsService::LangService& langs;
    const emailService::Outbox& outbox;
    std::shared_ptr<const translationService::TranslationService> translator;
  };
  // With METRICS_PORT set (and EnableMetrics called): registers the read gauges and starts the
  // listener on METRICS_HOST:METRICS_PORT. Otherwise does nothing.
  Operations(const config::ServerConfig& server, Sources sources);

 private:
  // Read before each scrape: the figure every instance on the database shares.
  std::atomic<uint64_t> translation_chars_today_{0};
  std::vector<metrics::GaugeFunc> gauges_;
  // Declared last: stops before the gauges it serves go.
  std::unique_ptr<MetricsListener> listener_;
};

}  // namespace ops
