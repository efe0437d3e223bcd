#pragma once
// The counters of e-mail delivery, shared by the in-memory outbox and the sender of the durable
// queue.

#include "lib/metrics/metrics.hpp"

namespace emailService {

inline const metrics::Counter& SentCounter() {
  static const metrics::Counter c = metrics::NewCounter({"email_sent_total", "E-mails delivered"});
  return c;
}
inline const metrics::Counter& FailedCounter() {
  static const metrics::Counter c =
      metrics::NewCounter({"email_failed_total", "E-mail delivery attempts that failed"});
  return c;
}
inline const metrics::Counter& DroppedCounter() {
  static const metrics::Counter c = metrics::NewCounter(
      {"email_dropped_total", "E-mails never queued (queue full, shutting down, bad recipient) or "
                              "left undelivered at shutdown"});
  return c;
}

}  // namespace emailService
