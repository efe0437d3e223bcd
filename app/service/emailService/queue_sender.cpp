#include "app/service/emailService/queue_sender.hpp"

#include <algorithm>

#include "app/service/emailService/outbox.hpp"
#include "lib/log/log.hpp"

namespace emailService {

void Doorbell::Ring() {
  std::lock_guard lock(mu_);
  rung_ = true;
  cv_.notify_one();
}

bool Doorbell::Wait(std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  cv_.wait_for(lock, limit, [&] { return rung_ || stopped_; });
  rung_ = false;
  return !stopped_;
}

void Doorbell::Stop() {
  std::lock_guard lock(mu_);
  stopped_ = true;
  cv_.notify_all();
}

QueueSender::QueueSender(std::shared_ptr<const EmailService> service,
                         std::shared_ptr<const emailqueue::Queue> queue,
                         std::shared_ptr<Doorbell> bell, unsigned senders)
    : service_(std::move(service)), queue_(std::move(queue)), bell_(std::move(bell)) {
  for (unsigned i = 0; i < std::max(1u, senders); ++i) {
    senders_.emplace_back([this] { Serve(); });
  }
}

QueueSender::~QueueSender() { Stop(std::chrono::steady_clock::time_point::max()); }

void QueueSender::Serve() {
  constexpr std::chrono::seconds kLook{1};
  while (true) {
    {
      std::lock_guard lock(mu_);
      if (stopping_) return;
    }
    auto claimed = queue_->Claim();
    if (!claimed || !*claimed) {
      // Nothing due, or the database is away (its statement error is logged): look again later.
      if (!bell_->Wait(kLook)) return;
      continue;
    }
    {
      std::unique_lock lock(mu_);
      if (stopping_) {
        lock.unlock();
        (void)queue_->Release(**claimed);
        return;
      }
      ++sending_;
    }
    Deliver(**claimed);
    std::lock_guard lock(mu_);
    --sending_;
    settled_.notify_all();
  }
}

void QueueSender::Deliver(const emailqueue::Claimed& c) {
  const std::string domain = RecipientDomain(c.message.to);
  auto sent = service_->SendEmail(c.message.to, c.message.subject, c.message.body);
  if (sent) {
    if (auto marked = queue_->Sent(c); !marked) {
      logging::Error("email sent but not marked", {{"domain", domain}});
    }
    return;
  }
  logging::Error("email not delivered", {{"domain", domain}, {"error", sent.error().What()}});
  (void)queue_->Failed(c, sent.error().What());
}

bool QueueSender::Stop(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mu_);
  stopping_ = true;
  bell_->Stop();
  const bool done = settled_.wait_until(lock, deadline, [&] { return sending_ == 0; });
  std::vector<std::thread> senders = std::move(senders_);
  senders_.clear();
  lock.unlock();
  for (std::thread& t : senders) {
    if (done) {
      t.join();
    } else {
      t.detach();  // still in an SMTP exchange: the process is about to end
    }
  }
  return done;
}

}  // namespace emailService
