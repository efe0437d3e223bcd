/*
 * Builds the queue, its doorbell and the storing function as one set, or an empty set when either
 * e-mail switch is off. The function shares ownership of the queue and the bell, so both live as
 * long as a copy of it does. The bell returned here has to reach the sender as well: an Outbox
 * given none makes its own, which this function would never ring.
 */
#include "app/service/emailService/durable.hpp"

#include "app/service/emailService/email_metrics.hpp"
#include "app/service/emailService/outbox.hpp"
#include "lib/crypto/seal.hpp"
#include "lib/log/log.hpp"

namespace emailService {

Durable NewDurable(const config::EmailConfig& config, const db::Database& db) {
  // With e-mail off nothing is ever queued, so the queue needs no key then.
  if (!config.Enabled || !config.QueueEnabled) return {};
  auto key = crypto::SealKeyFromHex(config.QueueKey);
  if (!key) {
    logging::Fatal("EMAIL_QUEUE_ENABLED needs EMAIL_QUEUE_KEY: " + key.error().What());
  }
  Durable d;
  // Each clamp runs before its cast, so a limit of -5 becomes 1 instead of wrapping to a huge
  // unsigned number.
  d.queue = std::make_shared<const emailqueue::Queue>(
      db, *key,
      emailqueue::Options{.limit = static_cast<size_t>(std::max<int64_t>(1, config.QueueLimit)),
                          .max_attempts =
                              static_cast<unsigned>(std::max<int64_t>(1, config.QueueAttempts)),
                          .lease = std::chrono::seconds(
                              std::max<int64_t>(1, config.QueueLeaseSeconds)),
                          .backoff = std::chrono::seconds(
                              std::max<int64_t>(0, config.QueueRetrySeconds)),
                          .max_backoff = std::chrono::seconds(
                              std::max<int64_t>(0, config.QueueRetryMaxSeconds))});
  d.bell = std::make_shared<Doorbell>();
  d.enqueue = [queue = d.queue, bell = d.bell](const emailqueue::Message& m,
                                               std::optional<std::chrono::seconds> valid_for) {
    auto stored = queue->Enqueue(m, valid_for);
    if (!stored) {
      const char* what = errors::Is(stored.error(), emailqueue::ErrQueueFull)
                             ? "email dropped: the send queue is full"
                             : "email dropped: it could not be stored";
      DroppedCounter().Inc();
      logging::Error(what, {{"domain", RecipientDomain(m.to)}});
      return stored;
    }
    // Rung after the store has succeeded, so that a sender woken by it can find the message.
    bell->Ring();
    return stored;
  };
  return d;
}

}  // namespace emailService
