#include "app/emailqueue/queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "app/emailqueue/sweep.hpp"
#include "app/upgrade/upgrade.hpp"
#include "lib/crypto/seal.hpp"
#include "lib/metrics/metrics.hpp"
#include "tests/support/metrics/sample.hpp"
#include "tests/support/testdb/capture.hpp"
#include "tests/support/testdb/testdb.hpp"

namespace {

using namespace std::chrono_literals;

const std::string kKey(32, 'q');
// The address and the token are the texts that must not be readable in the stored row, so the
// sealing test searches for parts of both.
const emailqueue::Message kReset{"ada@example.com", "Reset",
                                 "<a href='https://front.test/en/reset-password?token=abc'>"};

// Each test has its own database, and SetUp creates the tables through the upgrade. Counts such as
// a depth of 1 rely on starting from an empty queue.
class QueueTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(upgrade::Run(*db_.Pool())); }
  emailqueue::Queue Make(emailqueue::Options options = {}) {
    return emailqueue::Queue(db::Database(db_.Pool()), kKey, options);
  }
  // Tells an error from an empty queue. Both return nullopt, but an error also records a test
  // failure, so EXPECT_FALSE(Claim(q)) cannot pass because the statement broke.
  std::optional<emailqueue::Claimed> Claim(const emailqueue::Queue& q) {
    auto c = q.Claim();
    EXPECT_TRUE(c) << c.error().What();
    return c ? *c : std::nullopt;
  }
  // Columns by index: 0 state, 1 body, 2 attempts, 3 reason. The result is dereferenced unchecked,
  // so the row must exist.
  sql::Row Row(uint64_t id) {
    return *db_.Pool()->QueryRow(
        "SELECT state, body, attempts, reason FROM norvo_email_queue WHERE id = ?", {id});
  }
  testdb::TestDatabase db_;
};

// The Message-ID stays with the row, so that every delivery of it carries the same one; the text
// part travels sealed with the body. A row queued by the version before (a sealed body without
// a text and no id) is still claimed, with both empty.
TEST_F(QueueTest, KeepsTheMessageIdAndTextAndClaimsOlderRows) {
  const auto q = Make();
  emailqueue::Message m = kReset;
  m.text = "Reset: https://front.test/en/reset-password?token=abc";
  m.message_id = "<0123abcd@example.com>";
  ASSERT_TRUE(q.Enqueue(m, 3600s));
  auto stored = db_.Pool()->QueryRow("SELECT message_id FROM norvo_email_queue");
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)[0].Text(), m.message_id);
  auto c = Claim(q);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->message.text, m.text);
  EXPECT_EQ(c->message.message_id, m.message_id);
  ASSERT_TRUE(q.Failed(*c, "try again"));
  db_.Exec("UPDATE norvo_email_queue SET next_attempt_at = NOW(6)");
  auto again = Claim(q);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->message.message_id, m.message_id);
  ASSERT_TRUE(q.Sent(*again));

  auto sealed = crypto::Seal(kKey, R"({"to":"old@example.com","subject":"Old","body":"<p>x</p>"})");
  ASSERT_TRUE(sealed);
  ASSERT_TRUE(db_.Pool()->Exec(
      "INSERT INTO norvo_email_queue (state, body, next_attempt_at, created_at) "
      "VALUES ('queued', ?, NOW(6), NOW(6))",
      {*sealed}));
  auto old = Claim(q);
  ASSERT_TRUE(old);
  EXPECT_EQ(old->message.to, "old@example.com");
  EXPECT_EQ(old->message.body, "<p>x</p>");
  EXPECT_EQ(old->message.text, "");
  EXPECT_EQ(old->message.message_id, "");
}

TEST_F(QueueTest, TheBodyIsSealedWhileItWaitsAndGoneOnceSent) {
  const auto q = Make();
  ASSERT_TRUE(q.Enqueue(kReset, 3600s));
  auto stored = db_.Pool()->QueryRow("SELECT body FROM norvo_email_queue");
  ASSERT_TRUE(stored);
  const std::string body = (*stored)[0].Text();
  EXPECT_EQ(body.find("token=abc"), std::string::npos);
  EXPECT_EQ(body.find("ada@"), std::string::npos);
  // A key of the right length but other content must not open the body.
  EXPECT_FALSE(crypto::Open(std::string(32, 'x'), body));
  EXPECT_EQ(q.Read()->depth, 1);

  auto c = Claim(q);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->message.to, kReset.to);
  EXPECT_EQ(c->message.body, kReset.body);
  EXPECT_FALSE(Claim(q));  // held
  ASSERT_TRUE(q.Sent(*c));
  const sql::Row row = Row(c->id);
  EXPECT_EQ(row[0].Text(), "sent");
  EXPECT_TRUE(row[1].IsNull());
  EXPECT_EQ(q.Read()->depth, 0);
  EXPECT_FALSE(Claim(q));
}

// Requests storing messages while two instances claim them: every message is stored and sent,
// none is taken twice, and no statement fails (a lost lock would drop a message or leave it held).
TEST_F(QueueTest, ConcurrentStoresAndClaimsLoseNothingAndTakeNothingTwice) {
  const auto a = Make(), b = Make();
  constexpr int kStorers = 8, kEach = 20, kMessages = kStorers * kEach;
  std::mutex mu;
  // A multiset keeps an id that is claimed twice. The total would then exceed the number of
  // distinct ids, which the comparison with a set reveals.
  std::multiset<uint64_t> taken;
  std::vector<std::string> failures;
  std::atomic<int> storing{kStorers};
  const auto failed = [&](const std::string& what) {
    std::lock_guard lock(mu);
    failures.push_back(what);
  };
  const auto store = [&] {
    for (int i = 0; i < kEach; ++i) {
      if (auto stored = a.Enqueue(kReset); !stored) failed("store: " + stored.error().What());
    }
    // Counted down only after this thread's last Enqueue has returned, so zero means that no more
    // messages will arrive.
    --storing;
  };
  const auto drain = [&](const emailqueue::Queue& q) {
    while (true) {
      // Must be read before the claim. If it were read after an empty claim, the last message
      // could be stored between the two steps, and the thread would leave with that message still
      // waiting.
      const bool last = storing == 0;
      auto c = q.Claim();
      if (!c) {
        failed("claim: " + c.error().What());
        continue;
      }
      if (!*c) {
        if (last) return;
        continue;
      }
      {
        // The lock covers only the insert, so the Sent calls of different threads can overlap.
        std::lock_guard lock(mu);
        taken.insert((*c)->id);
      }
      if (auto sent = q.Sent(**c); !sent) failed("mark: " + sent.error().What());
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < kStorers; ++i) threads.emplace_back(store);
  // Three threads for each of the two queues run beside the eight storers, fourteen in all.
  // std::cref is needed because std::thread would otherwise copy the queue.
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back(drain, std::cref(a));
    threads.emplace_back(drain, std::cref(b));
  }
  for (auto& t : threads) t.join();
  // The streamed part is evaluated only when the expectation fails, so front() is not called on an
  // empty vector.
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first: " << failures.front();
  EXPECT_EQ(taken.size(), static_cast<size_t>(kMessages));
  EXPECT_EQ(std::set<uint64_t>(taken.begin(), taken.end()).size(), taken.size());
  auto sent = db_.Pool()->QueryRow("SELECT COUNT(*) FROM norvo_email_queue WHERE state = 'sent'");
  EXPECT_EQ((*sent)[0].Int64(), kMessages);
}

TEST_F(QueueTest, FailuresWaitThenEndAsFailedWithTheirReason) {
  const auto q = Make({.max_attempts = 2, .backoff = 0s});
  ASSERT_TRUE(q.Enqueue(kReset));
  auto first = Claim(q);
  ASSERT_TRUE(first);
  ASSERT_TRUE(q.Failed(*first, "421 busy"));
  EXPECT_EQ(Row(first->id)[0].Text(), "queued");
  auto second = Claim(q);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->attempts, 2u);
  ASSERT_TRUE(q.Failed(*second, "421 still busy"));
  const sql::Row row = Row(first->id);
  EXPECT_EQ(row[0].Text(), "failed");
  EXPECT_TRUE(row[1].IsNull());
  EXPECT_EQ(row[3].Text(), "421 still busy");
  EXPECT_EQ(q.Read()->failed, 1);

  // With a back-off the retry is not due yet.
  const auto slow = Make({.backoff = 3600s});
  ASSERT_TRUE(slow.Enqueue(kReset));
  auto c = Claim(slow);
  ASSERT_TRUE(c);
  ASSERT_TRUE(slow.Failed(*c, "down"));
  EXPECT_FALSE(Claim(slow));
  db_.Exec("UPDATE norvo_email_queue SET state = 'failed'");
  // The first retry waits the back-off exactly, the next twice that (in whole minutes, less the
  // moment the statements took).
  const auto doubling = Make({.backoff = 600s, .max_backoff = 24h});
  ASSERT_TRUE(doubling.Enqueue(kReset));
  for (const int64_t minutes : {9, 19, 39}) {
    auto e = Claim(doubling);
    ASSERT_TRUE(e);
    ASSERT_TRUE(doubling.Failed(*e, "down"));
    auto wait = db_.Pool()->QueryRow(
        "SELECT TIMESTAMPDIFF(SECOND, NOW(6), next_attempt_at) DIV 60 FROM norvo_email_queue "
        "WHERE id = ?",
        {e->id});
    ASSERT_TRUE(wait);
    EXPECT_EQ((*wait)[0].Int64(), minutes) << "attempt " << e->attempts;
    db_.Exec("UPDATE norvo_email_queue SET next_attempt_at = NOW(6)");
  }
  db_.Exec("UPDATE norvo_email_queue SET state = 'failed'");
  // ... unless the longest back-off is shorter.
  const auto capped = Make({.backoff = 3600s, .max_backoff = 0s});
  ASSERT_TRUE(capped.Enqueue(kReset));
  auto d = Claim(capped);
  ASSERT_TRUE(d);
  ASSERT_TRUE(capped.Failed(*d, "down"));
  EXPECT_TRUE(Claim(capped));
}

TEST_F(QueueTest, ReleasedMessagesReturnAndExpiredOnesAreDropped) {
  const auto q = Make();
  ASSERT_TRUE(q.Enqueue(kReset));
  auto c = Claim(q);
  ASSERT_TRUE(c);
  ASSERT_TRUE(q.Release(*c));
  auto again = Claim(q);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id, c->id);
  // A release gives the attempt back: the second claim counts 1, where a failure in between would
  // have made it 2.
  EXPECT_EQ(again->attempts, 1u);
  ASSERT_TRUE(q.Sent(*again));

  ASSERT_TRUE(q.Enqueue(kReset, 0s));
  // Lets the database clock move past the expiry. The claim below must then find nothing even
  // though DropExpired has not run yet.
  std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(Claim(q));
  EXPECT_EQ(*q.DropExpired(), 1u);
  auto expired = db_.Pool()->QueryRow(
      "SELECT COUNT(*) FROM norvo_email_queue WHERE state = 'expired' AND body IS NULL");
  EXPECT_EQ((*expired)[0].Int64(), 1);
}

TEST_F(QueueTest, AFullQueueRefusesAndALapsedLeaseIsClaimedAgain) {
  // A lease of zero seconds lapses at once, which stands for a holder that stopped without marking
  // its message.
  const auto q = Make({.limit = 2, .lease = 0s});
  ASSERT_TRUE(q.Enqueue(kReset));
  ASSERT_TRUE(q.Enqueue(kReset));
  auto full = q.Enqueue(kReset);
  ASSERT_FALSE(full);
  EXPECT_TRUE(errors::Is(full.error(), emailqueue::ErrQueueFull));

  // A holder that died: its lease ends and another claim takes the message.
  ASSERT_TRUE(db_.Pool()->Exec("DELETE FROM norvo_email_queue"));
  ASSERT_TRUE(q.Enqueue(kReset));
  auto dead = Claim(q);
  ASSERT_TRUE(dead);
  std::this_thread::sleep_for(10ms);
  auto taken = Claim(q);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->id, dead->id);
  EXPECT_FALSE(*q.Renew(dead->id, dead->claim));  // no longer its holder's
  EXPECT_TRUE(*q.Renew(taken->id, taken->claim));
  ASSERT_TRUE(q.Sent(*dead));  // the late mark of a lapsed claim changes nothing
  // A held message keeps the state queued; the lease, not the state, shows that it is taken.
  EXPECT_EQ(Row(dead->id)[0].Text(), "queued");
  ASSERT_TRUE(q.Sent(*taken));
  EXPECT_EQ(Row(taken->id)[0].Text(), "sent");
}

// The housekeeping's sweep: rows finished longer ago than the retention go, whatever their end
// (sent, failed, expired); newer ones and waiting ones stay, however old.
TEST_F(QueueTest, FinishedRowsGoAfterTheRetention) {
  const auto q = Make({.max_attempts = 1});
  // One stored under another key: kept as failed, with its body, at its first claim.
  ASSERT_TRUE(
      emailqueue::Queue(db::Database(db_.Pool()), std::string(32, 'z'), {}).Enqueue(kReset));
  EXPECT_FALSE(Claim(q));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(q.Enqueue(kReset));
  auto sent = Claim(q), failed = Claim(q), recent = Claim(q);
  ASSERT_TRUE(sent && failed && recent);
  ASSERT_TRUE(q.Sent(*sent));
  ASSERT_TRUE(q.Failed(*failed, "550 no such user"));
  ASSERT_TRUE(q.Sent(*recent));
  ASSERT_TRUE(db_.Pool()->Exec(
      "UPDATE norvo_email_queue SET expires_at = NOW(6) - INTERVAL 1 SECOND WHERE state = 'queued' "
      "ORDER BY id LIMIT 1"));
  ASSERT_EQ(*q.DropExpired(), 1u);
  // Eight days ago: the sent, the failed (the unopened one too) and the expired one, and the one
  // still waiting.
  ASSERT_TRUE(db_.Pool()->Exec(
      "UPDATE norvo_email_queue SET created_at = NOW(6) - INTERVAL 8 DAY, "
      "finished_at = IF(finished_at IS NULL, NULL, NOW(6) - INTERVAL 8 DAY) "
      "WHERE id <> ?",
      {recent->id}));
  const std::vector<housekeeping::Sweep> sweeps{emailqueue::FinishedMessages(168h)};
  auto report = housekeeping::RunOnce(*db_.Pool(), sweeps, {.holder = "test"});
  ASSERT_TRUE(report) << report.error().What();
  EXPECT_EQ(report->deleted, std::vector<uint64_t>{4});
  auto left = db_.Pool()->Query("SELECT state FROM norvo_email_queue ORDER BY state");
  ASSERT_TRUE(left);
  ASSERT_EQ(left->size(), 2u);
  EXPECT_EQ((*left)[0][0].Text(), "queued");
  EXPECT_EQ((*left)[1][0].Text(), "sent");
}

// Rows stored under another key (a rotated key, an instance with another one): each claim sets
// them aside, body untouched, and goes on to the next row; after their last attempt they are kept
// as failed with their bodies, and the retention sweep removes them.
TEST_F(QueueTest, RowsThatCannotBeOpenedKeepTheirBodiesAndStepAside) {
  metrics::Enable();
  const auto counted = [] {
    return metricstest::Value(metrics::Scrape(), "email_queue_unopenable_total");
  };
  const double counted_before = counted();
  const auto foreign = emailqueue::Queue(db::Database(db_.Pool()), std::string(32, 'z'), {});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(foreign.Enqueue(kReset));
  const auto sealed = [&] {
    auto rows = db_.Pool()->Query("SELECT body FROM norvo_email_queue ORDER BY id");
    std::vector<std::string> bodies;
    for (const sql::Row& r : *rows) bodies.push_back(r[0].IsNull() ? "" : r[0].Text());
    return bodies;
  };
  const std::vector<std::string> stored = sealed();
  const auto q = Make({.max_attempts = 2, .backoff = 0s});
  ASSERT_TRUE(q.Enqueue(kReset));

  testdb::CaptureFd err(2);
  auto first = Claim(q);  // past the three foreign rows to this key's one
  ASSERT_TRUE(first);
  EXPECT_EQ(first->message.to, kReset.to);
  ASSERT_TRUE(q.Sent(*first));
  EXPECT_FALSE(Claim(q));  // their second and last attempt: kept as failed
  EXPECT_FALSE(Claim(q));
  const std::string log = err.Text();

  std::vector<std::string> bodies = sealed();
  bodies.pop_back();  // the sent one
  EXPECT_TRUE(bodies == stored);
  auto rows = db_.Pool()->Query(
      "SELECT id, state, attempts, reason, finished_at IS NOT NULL FROM norvo_email_queue "
      "WHERE state <> 'sent' ORDER BY id");
  ASSERT_EQ(rows->size(), 3u);
  for (const sql::Row& r : *rows) {
    EXPECT_EQ(r[1].Text(), "failed");
    EXPECT_EQ(r[2].Int64(), 2);
    EXPECT_EQ(r[3].Text(), "cannot be opened with the key");
    EXPECT_EQ(r[4].Int64(), 1);
    const std::string id = r[0].Text();
    for (const char* kept : {"queued", "failed"}) {
      EXPECT_NE(log.find("Warning: a queued e-mail cannot be opened with the key id=" + id +
                         " kept=" + kept + "\n"),
                std::string::npos)
          << log;
    }
  }
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 6) << log;
  EXPECT_EQ(counted(), counted_before + 6);
  EXPECT_EQ(q.Read()->depth, 0);  // out of the queue's limit
  metrics::Enable(false);

  // A back-off keeps them out of the next claims; the one with the key still goes.
  ASSERT_TRUE(db_.Pool()->Exec("DELETE FROM norvo_email_queue"));
  const auto slow = Make({.backoff = 3600s});
  ASSERT_TRUE(foreign.Enqueue(kReset));
  EXPECT_FALSE(Claim(slow));
  ASSERT_TRUE(slow.Enqueue(kReset));
  EXPECT_TRUE(Claim(slow));
  auto waiting = db_.Pool()->QueryRow(
      "SELECT COUNT(*) FROM norvo_email_queue WHERE state = 'queued' AND claim IS NULL "
      "AND next_attempt_at > NOW(6) + INTERVAL 3500 SECOND AND body IS NOT NULL");
  EXPECT_EQ((*waiting)[0].Int64(), 1);
}

// A server's reply may hold any byte, and a long one is cut: the reason stays well-formed UTF-8
// within the column, so the mark itself never fails (which left the row to be tried forever).
TEST_F(QueueTest, AnyReplyTextCanBeKeptAsTheReason) {
  const std::string long_polish = "550 " + std::string(250, 'x') + "żółw";  // cut inside 'ż'
  struct Case {
    std::string reason, kept;
  };
  const Case cases[] = {
      {"550 Benutzer unbekannt: M\xfcller", "550 Benutzer unbekannt: M?ller"},
      {long_polish, "550 " + std::string(250, 'x')},
      {"554 \xc0\xaf overlong", "554 ?? overlong"},
  };
  for (const auto& c : cases) {
    for (unsigned attempts : {2u, 1u}) {  // retried, then kept as failed
      ASSERT_TRUE(db_.Pool()->Exec("DELETE FROM norvo_email_queue"));
      const auto q = Make({.max_attempts = attempts});
      ASSERT_TRUE(q.Enqueue(kReset));
      auto claimed = Claim(q);
      ASSERT_TRUE(claimed);
      auto failed = q.Failed(*claimed, c.reason);
      ASSERT_TRUE(failed) << failed.error().What();
      const sql::Row row = Row(claimed->id);
      EXPECT_EQ(row[0].Text(), attempts == 1 ? "failed" : "queued");
      EXPECT_EQ(row[3].Text(), c.kept);
    }
  }
}

// A stop asked for ends a claim, also one going through rows it cannot open.
TEST_F(QueueTest, AStoppedClaimTakesNothing) {
  const auto q = Make();
  ASSERT_TRUE(q.Enqueue(kReset));
  std::stop_source stop;
  stop.request_stop();
  auto c = q.Claim(stop.get_token());
  ASSERT_TRUE(c);
  EXPECT_FALSE(*c);
  EXPECT_TRUE(Claim(q));
}

}  // namespace
