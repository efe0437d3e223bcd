#pragma once
// The background sender of the service's e-mails: requests queue a message and go on, so that no
// reply waits on SMTP. A bounded queue is served by a small fixed number of sender threads; a
// full queue drops the message with an error line naming only the recipient's domain. At
// shutdown Drain delivers what it can within the limit and logs what is left.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/service/emailService/emailService.hpp"
#include "app/service/emailService/queue_sender.hpp"

namespace emailService {

class Outbox {
 public:
  struct Options {
    unsigned senders = 2;
    size_t queue_limit = 512;
    // The durable queue the service stores its messages in (see EmailService's Enqueue), with
    // the doorbell its enqueue rings; then messages are stored before the call returns, and
    // sender threads deliver them from the table.
    std::shared_ptr<const emailqueue::Queue> durable = nullptr;
    std::shared_ptr<Doorbell> bell = nullptr;
  };

  Outbox(std::shared_ptr<const EmailService> service, Options options);
  Outbox(std::shared_ptr<const EmailService> service) : Outbox(std::move(service), Options{}) {}
  // Drains without a limit on time.
  ~Outbox();
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // Each queues its message and fails at once when it cannot be queued (full, shutting down, or
  // a recipient with a line break, which must never reach an SMTP command or header). Delivery
  // failures happen later and are not reported.
  // `name`: the person's, for the greeting; empty when not known.
  errors::Status SendVerificationEmail(std::string_view to, std::string_view token,
                                       std::string_view baseURL, std::string_view lang,
                                       std::string_view name = {});
  errors::Status SendPasswordResetEmail(std::string_view to, std::string_view token,
                                        std::string_view baseURL, std::string_view lang,
                                        std::string_view name = {});
  errors::Status SendNewUserAdminNotification(std::string_view userEmail, std::string_view userName,
                                              std::string_view baseURL);
  errors::Status SendAccountApprovedEmail(std::string_view to, std::string_view baseURL,
                                          std::string_view lang, std::string_view name = {});

  // Queues work that decides whether a message is due and sends it with the service it is given,
  // so that the request that asked for it need not wait for that work. `to` is the recipient,
  // for log lines.
  errors::Status Later(std::string_view to,
                       std::function<errors::Status(const EmailService&)> work) {
    return Queue(to, std::move(work));
  }

  // Stops taking messages and waits until all queued ones are delivered (with the durable queue:
  // stored, and the ones being delivered marked) or the deadline passes; then logs one error
  // line per message left (queued or still being sent). True when none is.
  // Senders still busy at the deadline are left running: the process is about to end.
  bool Drain(std::chrono::steady_clock::time_point deadline);

  // Messages queued or being sent in this process (with the durable queue: the background steps
  // that have not yet stored their message).
  size_t Pending() const;
  bool Durable() const { return durable_ != nullptr; }
  // The durable queue's figures (see QueueSender::Figures); nullopt without it.
  std::optional<emailqueue::Stats> Stored() const {
    return durable_ ? durable_->Figures() : std::nullopt;
  }

 private:
  struct Job {
    std::string domain;  // of the recipient, for log lines
    std::string request_id;  // of the request that queued it, for log lines
    std::function<errors::Status(const EmailService&)> send;
  };
  errors::Status Queue(std::string_view to,
                       std::function<errors::Status(const EmailService&)> send);
  void Serve();
  // With the durable queue: stores the message now through `store`.
  errors::Status Store(std::string_view to,
                       const std::function<errors::Status(const EmailService&)>& store);

  std::shared_ptr<const EmailService> service_;
  const Options options_;
  mutable std::mutex mu_;
  std::condition_variable wake_;     // senders: a job or the end
  std::condition_variable settled_;  // Drain: a job finished
  std::deque<Job> queue_;
  std::vector<std::string> sending_;  // domains of the jobs being sent
  bool closed_ = false;
  bool stopping_ = false;
  std::vector<std::thread> senders_;
  std::unique_ptr<QueueSender> durable_;
};

// The domain part of an address for log lines ("" when there is none).
std::string RecipientDomain(std::string_view address);

}  // namespace emailService
