#include "app/service/emailService/queue_sender.hpp"

#include <algorithm>
#include <utility>

#include "app/service/emailService/email_metrics.hpp"
#include "app/service/emailService/outbox.hpp"
#include "lib/log/log.hpp"

namespace emailService {

void Doorbell::Ring() {
  std::lock_guard lock(mu_);
  // The flag outlasts the notification, so a ring while no sender is waiting makes the next Wait
  // return at once; several rings before that count as one.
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
  // A count of 0 still gives one sender. The threads start in the constructor's body, when the
  // members they use are already initialised.
  for (unsigned i = 0; i < std::max(1u, senders); ++i) {
    senders_.emplace_back([this] { Serve(); });
  }
  keeper_ = std::thread([this] { Keep(); });
}

QueueSender::~QueueSender() { Stop(std::chrono::steady_clock::time_point::max()); }

void QueueSender::Serve() {
  constexpr std::chrono::seconds kLook{1};
  while (true) {
    {
      std::lock_guard lock(mu_);
      if (stopping_) return;
    }
    auto claimed = queue_->Claim(stop_.get_token());
    if (!claimed || !*claimed) {
      // Nothing due, or the database is away (its statement error is logged): look again later.
      if (!bell_->Wait(kLook)) return;
      continue;
    }
    const emailqueue::Claimed& c = **claimed;
    {
      std::unique_lock lock(mu_);
      if (stopping_) {
        lock.unlock();
        (void)queue_->Release(c);
        return;
      }
      held_.emplace(c.id, Held{c.claim, RecipientDomain(c.message.to), Held::kSending});
    }
    Deliver(c);
    std::lock_guard lock(mu_);
    held_.erase(c.id);
    settled_.notify_all();
  }
}

void QueueSender::Keep() {
  // A lease of 60 s is renewed about every 20 s, with a look every second. A lease of 150 ms gives
  // 50 ms, which the floor raises to 100 ms for both values.
  const std::chrono::milliseconds renew_every =
      std::max<std::chrono::milliseconds>(queue_->options().lease / 3, std::chrono::milliseconds(100));
  const std::chrono::milliseconds look = std::min<std::chrono::milliseconds>(
      renew_every, std::chrono::seconds(1));
  auto renewed = std::chrono::steady_clock::now();
  std::unique_lock lock(mu_);
  while (!wake_keeper_.wait_for(lock, look, [&] { return ended_; })) {
    std::vector<std::pair<uint64_t, Held>> due;
    if (std::chrono::steady_clock::now() - renewed >= renew_every) {
      // Copied so that the renewals, which are calls to the queue, run without the mutex and do
      // not hold up senders that finish meanwhile.
      due.assign(held_.begin(), held_.end());
      renewed = std::chrono::steady_clock::now();
    }
    lock.unlock();
    for (const auto& [id, held] : due) {
      // A lapsed lease (the database away too long) may let another instance send it as well.
      if (auto kept = queue_->Renew(id, held.claim); kept && !*kept) {
        logging::Error("email lease lost while sending", {{"domain", held.domain}});
      }
    }
    // Once a second over the index of expiries; the claim itself never takes an expired one.
    (void)queue_->DropExpired();
    std::optional<emailqueue::Stats> read;
    if (metrics::Enabled()) {
      if (auto figures = queue_->Read(); figures) read = *figures;
    }
    lock.lock();
    if (read) figures_ = read;
  }
}

void QueueSender::Deliver(const emailqueue::Claimed& c) {
  const std::string domain = RecipientDomain(c.message.to);
  bool accepted = false;
  const smtp::Watch watch{
      // Once a stop has given up waiting, no message may start to go out: it stays queued.
      .may_end_data =
          [&] {
            std::lock_guard lock(mu_);
            if (ended_) return false;
            held_.at(c.id).phase = Held::kEnding;
            return true;
          },
      // Marked at once, before QUIT: nothing after the server's 250 may send it again.
      .accepted =
          [&] {
            {
              std::lock_guard lock(mu_);
              held_.at(c.id).phase = Held::kAccepted;
            }
            accepted = true;
            Mark(c, domain);
          }};
  auto sent = service_->SendEmail(c.message, watch);
  if (accepted) return;
  if (sent) {
    Mark(c, domain);
    return;
  }
  if (errors::Is(sent.error(), smtp::ErrHeldBack)) {
    (void)queue_->Release(c);  // the stop logged it as kept queued
    return;
  }
  FailedCounter().Inc();
  if (errors::Is(sent.error(), smtp::ErrMaybeDelivered)) {
    // The server may have it; sending it again would be worse than losing it.
    logging::Error("email maybe delivered, not sent again",
                   {{"domain", domain}, {"error", sent.error().What()}});
    (void)queue_->GiveUp(c, sent.error().What());
    return;
  }
  logging::Error("email not delivered", {{"domain", domain}, {"error", sent.error().What()}});
  (void)queue_->Failed(c, sent.error().What());
}

void QueueSender::Mark(const emailqueue::Claimed& c, const std::string& domain) {
  SentCounter().Inc();
  // Unmarked, it is sent again once its lease ends: the one way a message goes out twice.
  if (auto marked = queue_->Sent(c); !marked) {
    logging::Error("email sent but not marked", {{"domain", domain}});
  }
}

bool QueueSender::Stop(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mu_);
  if (ended_) return held_.empty();
  stopping_ = true;
  stop_.request_stop();
  bell_->Stop();
  const bool done = settled_.wait_until(lock, deadline, [&] { return held_.empty(); });
  ended_ = true;                             // from here no held message may end its data
  std::vector<emailqueue::Claimed> waiting;  // for the server's verdict on a complete message
  for (const auto& [id, held] : held_) {
    if (held.phase == Held::kAccepted) continue;  // delivered, being marked
    if (held.phase == Held::kEnding) {
      waiting.push_back({id, held.claim, 0, {}});
      logging::Error("email maybe delivered before shutdown",
                     {{"domain", held.domain}, {"kept", "failed"}});
      continue;
    }
    logging::Error("email not delivered before shutdown",
                   {{"domain", held.domain}, {"kept", "queued"}});
  }
  wake_keeper_.notify_all();
  std::vector<std::thread> threads = std::move(senders_);
  senders_.clear();
  threads.push_back(std::move(keeper_));
  lock.unlock();
  // Another instance would send these again once their leases end.
  for (const emailqueue::Claimed& c : waiting) {
    (void)queue_->GiveUp(c,
                         "maybe delivered: the service stopped while the server's reply to "
                         "the end of the message was awaited");
  }
  for (std::thread& t : threads) {
    if (done) {
      t.join();
    } else {
      t.detach();  // still in an SMTP exchange: the process is about to end
    }
  }
  return done;
}

std::optional<emailqueue::Stats> QueueSender::Figures() const {
  std::lock_guard lock(mu_);
  return figures_;
}

}  // namespace emailService
