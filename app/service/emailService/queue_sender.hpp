#pragma once
// Sends the messages of the durable queue (app/emailqueue): a sender thread claims the oldest due
// message, delivers it over SMTP and marks it sent or failed. It looks for work once a second, and
// at once when this process queued a message (Doorbell). Stop ends claiming; a message claimed but
// not yet handed to SMTP is released for another instance.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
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
  // True when none is still in hand (one still in hand is claimed again once its lease ends).
  bool Stop(std::chrono::steady_clock::time_point deadline);

 private:
  void Serve();
  void Deliver(const emailqueue::Claimed& c);

  std::shared_ptr<const EmailService> service_;
  std::shared_ptr<const emailqueue::Queue> queue_;
  std::shared_ptr<Doorbell> bell_;
  std::mutex mu_;
  std::condition_variable settled_;
  bool stopping_ = false;
  unsigned sending_ = 0;
  std::vector<std::thread> senders_;
};

}  // namespace emailService
