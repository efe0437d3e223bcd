#include "app/emailqueue/queue.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <random>

#include "lib/crypto/crypto.hpp"
#include "lib/crypto/seal.hpp"
#include "lib/log/log.hpp"
#include "lib/metrics/metrics.hpp"
#include "lib/utf8/utf8.hpp"

namespace emailqueue {

const errors::Error ErrQueueFull = errors::New("the e-mail queue is full");

namespace {

constexpr std::string_view kCannotOpen = "cannot be opened with the key";

// What the `reason` column can hold: at most 255 bytes of well-formed UTF-8, a byte that is no
// part of a character shown as '?'. A server's reply may hold any byte and a cut may split a
// character; the database refused either, and so the mark, which left the row to be tried again
// for ever.
std::string Reason(std::string_view text) {
  constexpr size_t kMax = 255;
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t n = lead < 0x80         ? 1
                     : lead >> 5 == 0x6  ? 2
                     : lead >> 4 == 0xe  ? 3
                     : lead >> 3 == 0x1e ? 4
                                         : 0;
    const bool whole = n > 0 && i + n <= text.size() && utf8::Valid(text.substr(i, n));
    const std::string_view piece = whole ? text.substr(i, n) : "?";
    if (out.size() + piece.size() > kMax) break;
    out += piece;
    i += whole ? n : 1;
  }
  return out;
}

const metrics::Counter& UnopenableCounter() {
  static const metrics::Counter c = metrics::NewCounter(
      {"email_queue_unopenable_total",
       "Claims of queued e-mails that this instance could not open with its key"});
  return c;
}

std::string Pack(const Message& m) {
  return boost::json::serialize(boost::json::object{
      {"to", m.to}, {"subject", m.subject}, {"body", m.body}, {"text", m.text}});
}

std::optional<Message> Unpack(std::string_view text) {
  boost::system::error_code ec;
  auto v = boost::json::parse(text, ec);
  if (ec || !v.is_object()) return std::nullopt;
  const auto& o = v.as_object();
  const auto field = [&](const char* name) -> std::optional<std::string> {
    const auto* f = o.if_contains(name);
    if (!f || !f->is_string()) return std::nullopt;
    return std::string(f->as_string());
  };
  auto to = field("to"), subject = field("subject"), body = field("body");
  if (!to || !subject || !body) return std::nullopt;
  // Messages queued before the text part existed have none: they go as HTML alone.
  return Message{*to, *subject, *body, field("text").value_or("")};
}

}  // namespace

errors::Status Queue::Enqueue(const Message& m,
                              std::optional<std::chrono::seconds> valid_for) const {
  auto sealed = crypto::Seal(key_, Pack(m));
  if (!sealed) return errors::Fail(sealed.error());
  // The limit is read first and the row inserted on its own: a plain INSERT takes no range
  // lock, where an INSERT ... SELECT counting the same table deadlocked against concurrent ones
  // and lost their messages. Concurrent requests may so pass the limit by as many as they are.
  auto waiting = db_.QueryRow("SELECT COUNT(*) FROM `norvo_email_queue` WHERE `state` = 'queued'");
  if (!waiting) return errors::Fail(waiting.error());
  if ((*waiting)[0].Int64() >= static_cast<int64_t>(options_.limit)) {
    return errors::Fail(ErrQueueFull);
  }
  auto done = db_.Exec(
      "INSERT INTO `norvo_email_queue` (`state`, `body`, `message_id`, `next_attempt_at`, "
      "`expires_at`, `created_at`) VALUES ('queued', ?, NULLIF(?, ''), NOW(6), "
      "IF(? < 0, NULL, NOW(6) + INTERVAL ? SECOND), NOW(6))",
      {*sealed, m.message_id, valid_for ? valid_for->count() : int64_t{-1},
       valid_for ? valid_for->count() : int64_t{0}});
  if (!done) return errors::Fail(done.error());
  return {};
}

errors::Result<uint64_t> Queue::DropExpired() const {
  // A message being sent is left to its holder.
  auto dropped = db_.Exec(
      "UPDATE `norvo_email_queue` SET `state` = 'expired', `body` = NULL, `claim` = NULL, "
      "`lease_until` = NULL, `expires_at` = NULL, `finished_at` = NOW(6) "
      "WHERE `expires_at` < NOW(6) AND `state` = 'queued' "
      "AND (`lease_until` IS NULL OR `lease_until` < NOW(6))");
  if (!dropped) return errors::Fail(dropped.error());
  return dropped->rows_affected;
}

errors::Result<std::optional<Claimed>> Queue::Claim(const std::stop_token& stop) const {
  // A row this instance cannot open is set aside and the next one taken, for as long as there
  // are due rows: a backlog stored under another key must neither stop the queue nor, as a
  // call per row would, exhaust the stack.
  while (!stop.stop_requested()) {
    auto claim = crypto::RandomHex(16);
    if (!claim) return errors::Fail(claim.error());
    auto taken = Take(*claim);
    if (!taken) return errors::Fail(taken.error());
    if (!*taken) return std::optional<Claimed>();
    auto row = db_.QueryRow(
        "SELECT `id`, `attempts`, `body`, `message_id` FROM `norvo_email_queue` WHERE `claim` = ?",
        {*claim});
    if (!row) return errors::Fail(row.error());
    Claimed c{(*row)[0].Uint64(), *claim, static_cast<unsigned>((*row)[1].Uint64()), {}};
    auto opened = crypto::Open(key_, (*row)[2].Text());
    std::optional<Message> m = opened ? Unpack(*opened) : std::nullopt;
    if (m) {
      c.message = std::move(*m);
      if (!(*row)[3].IsNull()) c.message.message_id = (*row)[3].Text();
      return std::optional<Claimed>(std::move(c));
    }
    if (auto kept = SetAside(c); !kept) return errors::Fail(kept.error());
  }
  return std::optional<Claimed>();
}

errors::Result<bool> Queue::Take(const std::string& claim) const {
  // A plain read picks a few due messages without locking anything; the claim itself is one
  // UPDATE of one row by its key, guarded by the state it changes, and decided by whether it
  // changed the row. (An UPDATE that searched the index itself locked every row it passed and
  // deadlocked against the marks of messages being sent.)
  constexpr const char* kDue =
      "`state` = 'queued' AND `next_attempt_at` <= NOW(6) "
      "AND (`lease_until` IS NULL OR `lease_until` < NOW(6)) "
      "AND (`expires_at` IS NULL OR `expires_at` >= NOW(6))";
  // Claimers that read the same rows start at different ones.
  thread_local std::minstd_rand spread(std::random_device{}());
  // Each round that finds its rows taken by others reads again (they made progress meanwhile).
  for (int round = 0; round < 4; ++round) {
    auto due = db_.Query(std::string("SELECT `id` FROM `norvo_email_queue` WHERE ") + kDue +
                         " ORDER BY `next_attempt_at`, `id` LIMIT 8");
    if (!due) return errors::Fail(due.error());
    if (due->empty()) return false;
    const size_t first = spread() % due->size();
    for (size_t i = 0; i < due->size(); ++i) {
      const uint64_t id = (*due)[(first + i) % due->size()][0].Uint64();
      auto claimed = db_.Exec(std::string("UPDATE `norvo_email_queue` SET `claim` = ?, "
                                          "`lease_until` = NOW(6) + INTERVAL ? SECOND, "
                                          "`attempts` = `attempts` + 1 WHERE `id` = ? AND ") +
                                  kDue,
                              {claim, static_cast<int64_t>(options_.lease.count()), id});
      if (!claimed) return errors::Fail(claimed.error());
      if (claimed->rows_affected == 1) return true;
    }
  }
  return false;
}

errors::Status Queue::SetAside(const Claimed& c) const {
  // The sealed body stays: another instance, or this one with its key restored, may open it.
  // After the last attempt the row is finished, so it leaves the queue's limit and the retention
  // sweep removes it, body and all.
  UnopenableCounter().Inc();
  const bool last = c.attempts >= options_.max_attempts;
  logging::Print(fmt::format("Warning: a queued e-mail cannot be opened with the key id={} kept={}",
                             c.id, last ? "failed" : "queued"));
  auto done = db_.Exec(
      "UPDATE `norvo_email_queue` SET `claim` = NULL, `lease_until` = NULL, `reason` = ?, "
      "`state` = IF(?, 'failed', 'queued'), `finished_at` = IF(?, NOW(6), NULL), "
      "`expires_at` = IF(?, NULL, `expires_at`), "
      "`next_attempt_at` = NOW(6) + INTERVAL ? SECOND WHERE `id` = ? AND `claim` = ?",
      {std::string(kCannotOpen), last, last, last, Backoff(c.attempts), c.id, c.claim});
  if (!done) return errors::Fail(done.error());
  return {};
}

int64_t Queue::Backoff(unsigned attempts) const {
  return std::min<int64_t>(options_.backoff.count() << std::min(attempts - 1, 16u),
                           options_.max_backoff.count());
}

errors::Status Queue::Finish(uint64_t id, std::string_view claim, std::string_view state,
                             std::string_view reason) const {
  auto done = db_.Exec(
      "UPDATE `norvo_email_queue` SET `state` = ?, `body` = NULL, `claim` = NULL, "
      "`lease_until` = NULL, `expires_at` = NULL, `reason` = NULLIF(?, ''), "
      "`finished_at` = NOW(6) "
      "WHERE `id` = ? AND `claim` = ?",
      {std::string(state), Reason(reason), id, std::string(claim)});
  if (!done) return errors::Fail(done.error());
  return {};
}

errors::Result<bool> Queue::Renew(uint64_t id, std::string_view claim) const {
  auto done = db_.Exec(
      "UPDATE `norvo_email_queue` SET `lease_until` = NOW(6) + INTERVAL ? SECOND "
      "WHERE `id` = ? AND `claim` = ?",
      {static_cast<int64_t>(options_.lease.count()), id, std::string(claim)});
  if (!done) return errors::Fail(done.error());
  return done->rows_affected == 1;
}

errors::Status Queue::Sent(const Claimed& c) const { return Finish(c.id, c.claim, "sent", ""); }

errors::Status Queue::Failed(const Claimed& c, std::string_view reason) const {
  if (c.attempts >= options_.max_attempts) return GiveUp(c, reason);
  const int64_t wait = Backoff(c.attempts);
  auto done = db_.Exec(
      "UPDATE `norvo_email_queue` SET `claim` = NULL, `lease_until` = NULL, `reason` = ?, "
      "`next_attempt_at` = NOW(6) + INTERVAL ? SECOND WHERE `id` = ? AND `claim` = ?",
      {Reason(reason), wait, c.id, c.claim});
  if (!done) return errors::Fail(done.error());
  return {};
}

errors::Status Queue::GiveUp(const Claimed& c, std::string_view reason) const {
  return Finish(c.id, c.claim, "failed", reason);
}

errors::Status Queue::Release(const Claimed& c) const {
  auto done = db_.Exec(
      "UPDATE `norvo_email_queue` SET `claim` = NULL, `lease_until` = NULL, "
      "`attempts` = `attempts` - 1 WHERE `id` = ? AND `claim` = ?",
      {c.id, c.claim});
  if (!done) return errors::Fail(done.error());
  return {};
}

errors::Result<Stats> Queue::Read() const {
  // Each count reads only its state's part of the index: finished rows may be many.
  auto row = db_.QueryRow(
      "SELECT COUNT(*), COALESCE(TIMESTAMPDIFF(MICROSECOND, MIN(`created_at`), NOW(6)), 0), "
      "(SELECT COUNT(*) FROM `norvo_email_queue` WHERE `state` = 'failed') "
      "FROM `norvo_email_queue` WHERE `state` = 'queued'");
  if (!row) return errors::Fail(row.error());
  return Stats{(*row)[0].Int64(), static_cast<double>((*row)[1].Int64()) / 1e6, (*row)[2].Int64()};
}

}  // namespace emailqueue
