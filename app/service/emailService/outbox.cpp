/*
 * Takes messages off the request's path. Without a durable queue, a Send method copies its
 * arguments into a job, Queue appends it, and a sender thread in Serve runs it against the
 * service. With one, the Send methods call the service at once through Store, and a QueueSender
 * works on what is in the table. mu_ guards the waiting jobs, the domains being sent to and the
 * two shutdown flags. Drain ends it all: it closes the entrance, waits, reports what is left and
 * then stops the threads.
 */
#include "app/service/emailService/outbox.hpp"

#include <algorithm>
#include <atomic>

#include "app/service/emailService/email_metrics.hpp"
#include "lib/log/log.hpp"

namespace emailService {

// Splits at the last @, so a@b@c gives c, and an address without one gives an empty string. The
// log lines carry this part instead of the whole address.
std::string RecipientDomain(std::string_view address) {
  const size_t at = address.rfind('@');
  if (at == std::string_view::npos) return {};
  return std::string(address.substr(at + 1));
}

Outbox::Outbox(std::shared_ptr<const EmailService> service, Options options)
    : service_(std::move(service)), options_(std::move(options)) {
  if (options_.durable) {
    durable_ = std::make_unique<QueueSender>(service_, options_.durable,
                                             options_.bell ? options_.bell
                                                           : std::make_shared<Doorbell>(),
                                             options_.senders);
  }
  // These threads start in durable mode too, because Queue can still be given work then. A setting
  // of 0 gives one thread, as with none a queued job would never run.
  for (unsigned i = 0; i < std::max(1u, options_.senders); ++i) {
    senders_.emplace_back([this] { Serve(); });
  }
}

// The deadline never comes, so without an earlier Drain destruction waits until the accepted
// messages have all been tried.
Outbox::~Outbox() { Drain(std::chrono::steady_clock::time_point::max()); }

errors::Status Outbox::Queue(std::string_view to,
                             std::function<errors::Status(const EmailService&)> send) {
  std::string domain = RecipientDomain(to);
  if (to.find_first_of("\r\n") != std::string_view::npos) {
    DroppedCounter().Inc();
    logging::Error("email dropped: recipient holds a line break", {{"domain", domain}});
    return errors::Fail(errors::New("email recipient holds a line break"));
  }
  bool closed = false;
  {
    // The flag and the limit are tested under the lock that also covers the push, so no job slips
    // in once Drain has set closed_.
    std::lock_guard lock(mu_);
    closed = closed_;
    // Only waiting jobs count: with a limit of 100 and 4 messages being sent, 100 more may wait
    // and the next is refused.
    if (!closed && queue_.size() < options_.queue_limit) {
      const logging::Context* ctx = logging::CurrentContext();
      queue_.push_back(Job{std::move(domain), ctx ? ctx->request_id : "", std::move(send)});
      wake_.notify_one();
      return {};
    }
  }
  DroppedCounter().Inc();
  if (closed) {
    logging::Error("email dropped: shutting down", {{"domain", domain}});
    return errors::Fail(errors::New("email sender is shut down"));
  }
  logging::Error("email dropped: the send queue is full", {{"domain", domain}});
  return errors::Fail(errors::New("email send queue is full"));
}

void Outbox::Serve() {
  std::unique_lock lock(mu_);
  while (true) {
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    // An empty queue ends the wait only when stopping_ is set, so this is where a sender thread
    // finishes.
    if (queue_.empty()) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    // Noted under the same lock as the pop, so Drain and Pending never see the message missing
    // from both lists. The lock is then given up, since a slow send would otherwise block Queue
    // and the other senders.
    sending_.push_back(job.domain);
    lock.unlock();
    {
      // Lines about the message carry the id of the request that queued it.
      const logging::Context ctx{job.request_id};
      const logging::ScopedContext scoped(job.request_id.empty() ? nullptr : &ctx);
      // A message that cannot be sent changes no reply; it is only logged.
      if (auto sent = job.send(*service_); sent) {
        SentCounter().Inc();
      } else if (service_->Enabled()) {
        FailedCounter().Inc();
        logging::Error("email not delivered",
                       {{"domain", job.domain}, {"error", sent.error().What()}});
      }
    }
    lock.lock();
    // Removes one entry of this domain. With two sends to the same domain under way it does not
    // matter whose, as the entries are equal.
    sending_.erase(std::find(sending_.begin(), sending_.end(), job.domain));
    settled_.notify_all();
  }
}

bool Outbox::Drain(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mu_);
  closed_ = true;
  // closed_ is already set, so the queue can only shrink during this wait, and each finished send
  // wakes it to look again. False means the deadline came first.
  const bool done =
      settled_.wait_until(lock, deadline, [&] { return queue_.empty() && sending_.empty(); });
  for (const Job& job : queue_) {
    DroppedCounter().Inc();
    logging::Error("email not delivered before shutdown", {{"domain", job.domain}});
  }
  // Reported, but left in the list: the sender still at work erases its entry later and has to
  // find it.
  for (const std::string& domain : sending_) {
    DroppedCounter().Inc();
    logging::Error("email not delivered before shutdown", {{"domain", domain}});
  }
  queue_.clear();
  stopping_ = true;
  wake_.notify_all();
  std::vector<std::thread> senders = std::move(senders_);
  senders_.clear();
  // Released before the joins, because a sender needs mu_ to wake up and return; joining with it
  // held would never end.
  lock.unlock();
  for (std::thread& t : senders) {
    // Once all is sent the threads are idle and end promptly. After a missed deadline one may
    // still be inside a send, and a join would overrun the deadline.
    if (done) {
      t.join();
    } else {
      t.detach();
    }
  }
  // What the durable queue holds stays in the table for the next start or another instance.
  if (durable_ && !durable_->Stop(deadline)) return false;
  return done;
}

size_t Outbox::Pending() const {
  std::lock_guard lock(mu_);
  return queue_.size() + sending_.size();
}

errors::Status Outbox::Store(std::string_view to,
                             const std::function<errors::Status(const EmailService&)>& store) {
  // The same test as in Queue, so the empty function passed on here is refused and never run.
  if (to.find_first_of("\r\n") != std::string_view::npos) {
    return Queue(to, {});  // refused there, with its line
  }
  {
    std::lock_guard lock(mu_);
    if (closed_) return Queue(to, {});
  }
  // Runs on the caller's thread, so the caller gets the service's own result and not just word
  // that a job was accepted.
  return store(*service_);
}

errors::Status Outbox::SendVerificationEmail(std::string_view to, std::string_view token,
                                             std::string_view baseURL, std::string_view lang,
                                             std::string_view name) {
  if (durable_) {
    // References are enough here, as Store is done with the lambda when it returns. The queued job
    // below outlives this call and so needs its own copy of every string.
    return Store(to, [&](const EmailService& s) {
      return s.SendVerificationEmail(to, token, baseURL, lang, name);
    });
  }
  return Queue(to,
               [to = std::string(to), token = std::string(token), baseURL = std::string(baseURL),
                lang = std::string(lang), name = std::string(name)](const EmailService& s) {
                 return s.SendVerificationEmail(to, token, baseURL, lang, name);
               });
}

errors::Status Outbox::SendPasswordResetEmail(std::string_view to, std::string_view token,
                                              std::string_view baseURL, std::string_view lang,
                                              std::string_view name) {
  if (durable_) {
    return Store(to, [&](const EmailService& s) {
      return s.SendPasswordResetEmail(to, token, baseURL, lang, name);
    });
  }
  return Queue(to,
               [to = std::string(to), token = std::string(token), baseURL = std::string(baseURL),
                lang = std::string(lang), name = std::string(name)](const EmailService& s) {
                 return s.SendPasswordResetEmail(to, token, baseURL, lang, name);
               });
}

errors::Status Outbox::SendNewUserAdminNotification(std::string_view userEmail,
                                                    std::string_view userName,
                                                    std::string_view baseURL) {
  if (durable_) {
    // The address given here serves the line-break check and the log; the service reads the
    // recipient from its settings itself.
    return Store(service_->AdminAddress(), [&](const EmailService& s) {
      return s.SendNewUserAdminNotification(userEmail, userName, baseURL);
    });
  }
  return Queue(service_->AdminAddress(),
               [email = std::string(userEmail), name = std::string(userName),
                baseURL = std::string(baseURL)](const EmailService& s) {
                 return s.SendNewUserAdminNotification(email, name, baseURL);
               });
}

errors::Status Outbox::SendAccountApprovedEmail(std::string_view to, std::string_view baseURL,
                                                std::string_view lang, std::string_view name) {
  if (durable_) {
    return Store(to, [&](const EmailService& s) {
      return s.SendAccountApprovedEmail(to, baseURL, lang, name);
    });
  }
  // The captures take the parameters' names, so the call inside reads the copies and not the
  // views.
  return Queue(to, [to = std::string(to), baseURL = std::string(baseURL), lang = std::string(lang),
                    name = std::string(name)](const EmailService& s) {
    return s.SendAccountApprovedEmail(to, baseURL, lang, name);
  });
}

}  // namespace emailService
