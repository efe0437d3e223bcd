#pragma once
// Sends the messages of the durable queue (app/emailqueue): a sender thread claims the oldest due
// message, delivers it over SMTP and marks it sent or failed. It looks for work once a second, and
// at once when this process queued a message (Doorbell). A keeper thread renews the leases of the
// messages being sent, so that a slow SMTP exchange is not taken over by another instance, and
// reads the queue's figures for the metrics. Stop ends claiming; a message claimed but not yet
// handed to SMTP is released for another instance. A message is marked sent as soon as the server
// accepts it; one whose final dot went out unanswered (too late, or at a stop) is kept as failed,
// "maybe delivered", and never sent again.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/emailqueue/queue.hpp"
#include "app/service/emailService/emailService.hpp"

namespace emailService {

// Rung after a message is queued here, so that a sender need not wait for its next look.
class Doorbell {
 public:
  void Ring();
  // Waits until rung, stopped or `limit` passed; false once stopped.
  bool Wait(std::chrono::milliseconds limit);
  void Stop();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool rung_ = false;
  bool stopped_ = false;
};

class QueueSender {
 public:
  QueueSender(std::shared_ptr<const EmailService> service,
              std::shared_ptr<const emailqueue::Queue> queue, std::shared_ptr<Doorbell> bell,
              unsigned senders);
  ~QueueSender();
  QueueSender(const QueueSender&) = delete;
  QueueSender& operator=(const QueueSender&) = delete;

  // Stops claiming and waits until the messages being sent are marked or the deadline passes.
  // True when none is still in hand; each one that is is logged, and is claimed again (by this
  // service's next start or another instance) once its lease ends.
  bool Stop(std::chrono::steady_clock::time_point deadline);

  // The queue's figures as last read (about once a second while metrics are recorded), shared by
  // every instance on the database; nullopt before the first read.
  std::optional<emailqueue::Stats> Figures() const;

 private:
  struct Held {
    std::string claim;
    std::string domain;
    // kEnding: the final dot is (being) sent, so the server may have the message.
    enum Phase { kSending, kEnding, kAccepted } phase;
  };
  void Serve();
  void Keep();
  void Deliver(const emailqueue::Claimed& c);
  // Counts and marks a message the server accepted.
  void Mark(const emailqueue::Claimed& c, const std::string& domain);

  std::shared_ptr<const EmailService> service_;
  std::shared_ptr<const emailqueue::Queue> queue_;
  std::shared_ptr<Doorbell> bell_;
  mutable std::mutex mu_;
  std::condition_variable settled_;  // a held message was let go
  std::condition_variable wake_keeper_;
  bool stopping_ = false;
  std::stop_source stop_;  // ends a claim that is setting rows aside
  // The keeper's signal (nothing more to renew), and the senders': no message may end its data.
  bool ended_ = false;
  std::map<uint64_t, Held> held_;
  std::optional<emailqueue::Stats> figures_;
  std::vector<std::thread> senders_;
  std::thread keeper_;
};

}  // namespace emailService
