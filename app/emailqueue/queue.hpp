#pragma once
// The durable e-mail queue in norvo_email_queue, shared by every instance on the database. A
// message is sealed (AES-256-GCM) before it is stored; any instance claims the oldest due one with
// a per-row lease in one guarded UPDATE, so two instances never send one message at once. A sent
// or finally failed message keeps its row without its body; a message whose link expired before
// it could be sent is dropped the same way. An instance that dies between the SMTP server's reply
// and the mark leaves the row to be claimed again once its lease ends: such a message is sent
// twice, never more.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/db/db.hpp"
#include "lib/errors/errors.hpp"

namespace emailqueue {

extern const errors::Error ErrQueueFull;

// A finished message. `body` is the HTML part and `text` its plain-text form (empty in messages
// queued before there was one); `message_id` is made when it is queued and kept with its row
// (empty in rows queued before, which get one when sent).
struct Message {
  std::string to, subject, body;
  std::string text = {};
  std::string message_id = {};
};

struct Options {
  size_t limit = 10000;                        // messages waiting, at most
  unsigned max_attempts = 5;                   // then kept as failed
  std::chrono::seconds lease = std::chrono::seconds(30);  // per claim, renewed while sending
  std::chrono::seconds backoff = std::chrono::seconds(5);  // doubled after each failure
  std::chrono::seconds max_backoff = std::chrono::hours(1);
};

// A message this instance holds.
struct Claimed {
  uint64_t id = 0;
  std::string claim;
  unsigned attempts = 0;  // including this one
  Message message;
};

struct Stats {
  int64_t depth = 0;           // waiting
  double oldest_seconds = 0;   // age of the oldest waiting
  int64_t failed = 0;          // kept as failed
};

class Queue {
 public:
  // `key`: 32 bytes.
  Queue(db::Database db, std::string key, Options options)
      : db_(std::move(db)), key_(std::move(key)), options_(options) {}

  // Stores the message, or ErrQueueFull when `limit` messages already wait. `valid_for`: how long
  // its link works (a message still waiting after that is dropped).
  errors::Status Enqueue(const Message& m,
                         std::optional<std::chrono::seconds> valid_for = std::nullopt) const;
  // The oldest due message, claimed for `lease`; nullopt when none is due or `stop` was asked
  // for. A message whose link expired is never claimed. One that cannot be opened with the key is
  // logged by its id, counted, left queued with its sealed body and backed off as a failed attempt
  // would be; after its last attempt it is kept as failed ("cannot be opened with the key") with
  // its body, until the retention sweep removes it.
  errors::Result<std::optional<Claimed>> Claim(const std::stop_token& stop = {}) const;
  // Marks the messages whose link expired unsent as expired, clearing their bodies; how many.
  errors::Result<uint64_t> DropExpired() const;
  // Extends the claim by `lease`; false once the claim is no longer this holder's.
  errors::Result<bool> Renew(uint64_t id, std::string_view claim) const;
  errors::Status Sent(const Claimed& c) const;
  // Retried after the back-off, or kept as failed with `reason` after the last attempt.
  errors::Status Failed(const Claimed& c, std::string_view reason) const;
  // Kept as failed with `reason` now, attempts left or not: one that may have been delivered.
  errors::Status GiveUp(const Claimed& c, std::string_view reason) const;
  // Gives the message back unsent (shutdown): the attempt does not count.
  errors::Status Release(const Claimed& c) const;
  errors::Result<Stats> Read() const;
  const Options& options() const { return options_; }

 private:
  errors::Status Finish(uint64_t id, std::string_view claim, std::string_view state,
                        std::string_view reason) const;
  // Claims one due row for `claim`; false when none could be.
  errors::Result<bool> Take(const std::string& claim) const;
  // A claimed row whose body does not open: backed off, or finished after its last attempt.
  errors::Status SetAside(const Claimed& c) const;
  // Seconds before the next attempt after `attempts`.
  int64_t Backoff(unsigned attempts) const;

  db::Database db_;
  std::string key_;
  Options options_;
};

}  // namespace emailqueue
