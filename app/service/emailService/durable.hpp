#pragma once
// The durable e-mail queue as the composition root sets it up: the queue over the database with
// the key of EMAIL_QUEUE_KEY (the process ends without a usable key while the queue is enabled),
// and the Enqueue that stores through it, logging a refusal as the in-memory queue does.

#include <memory>

#include "app/config/config.hpp"
#include "app/db/db.hpp"
#include "app/emailqueue/queue.hpp"
#include "app/service/emailService/emailService.hpp"
#include "app/service/emailService/queue_sender.hpp"

namespace emailService {

struct Durable {
  std::shared_ptr<const emailqueue::Queue> queue;  // null while the queue is off
  std::shared_ptr<Doorbell> bell;
  Enqueue enqueue;  // empty while the queue is off
};

Durable NewDurable(const config::EmailConfig& config, const db::Database& db);

}  // namespace emailService
