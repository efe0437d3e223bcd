// The sender of the durable queue against the SMTP stand-in: what becomes of a message whose
// delivery ended in doubt.
#include "app/service/emailService/queue_sender.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "app/upgrade/upgrade.hpp"
#include "tests/support/smtp/email_config.hpp"
#include "tests/support/smtp/server.hpp"
#include "tests/support/testdb/capture.hpp"
#include "tests/support/testdb/testdb.hpp"

namespace {

using namespace std::chrono_literals;

const emailqueue::Message kMessage{"ada@example.com", "Reset", "<p>body</p>"};

struct Sending {
  std::unique_ptr<smtptest::Server> smtp;
  config::EmailConfig cfg;
  std::shared_ptr<const emailqueue::Queue> queue;
  std::unique_ptr<emailService::QueueSender> sender;
};

class QueueSenderTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(upgrade::Run(*db_.Pool())); }

  // One sender thread over a stand-in made from `server`, with five attempts and no back-off,
  // the message queued.
  std::unique_ptr<Sending> Start(smtptest::ServerOptions server, smtp::Options waits,
                                 std::chrono::seconds lease = 30s) {
    auto s = std::make_unique<Sending>();
    s->smtp = std::make_unique<smtptest::Server>(std::move(server));
    s->cfg = smtptest::EmailConfig(s->smtp->port());
    s->queue = std::make_shared<const emailqueue::Queue>(
        db::Database(db_.Pool()), std::string(32, 'k'),
        emailqueue::Options{.max_attempts = 5, .lease = lease, .backoff = 0s});
    EXPECT_TRUE(s->queue->Enqueue(kMessage));
    s->sender = std::make_unique<emailService::QueueSender>(
        std::make_shared<const emailService::EmailService>(s->cfg, nullptr, waits), s->queue,
        std::make_shared<emailService::Doorbell>(), 1);
    return s;
  }
  // The row once it is no longer queued (or as it is after a generous wait).
  sql::Row Finished() {
    for (auto until = std::chrono::steady_clock::now() + 30s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(20ms)) {
      auto row = db_.Pool()->QueryRow(
          "SELECT state, attempts, reason FROM norvo_email_queue WHERE state <> 'queued'");
      if (row) return *row;
    }
    return *db_.Pool()->QueryRow("SELECT state, attempts, reason FROM norvo_email_queue");
  }

  testdb::TestDatabase db_;
};

// Each ending in one session with the server, never retried.
TEST_F(QueueSenderTest, DoubtfulEndingsAreNeverSentAgain) {
  struct Case {
    std::string name;
    smtptest::ServerOptions server;
    std::string state, reason;
  };
  smtptest::ServerOptions unanswered, quit_refused, quit_dropped;
  unanswered.stall_on = ".";
  quit_refused.quit_reply = "500 5.5.1 not now";
  quit_dropped.quit_reply = "";
  const Case cases[] = {
      {"no reply to the final dot", unanswered, "failed",
       "failed to send email: smtp: maybe delivered: end of data: timed out after 200 ms"},
      {"QUIT refused", quit_refused, "sent", ""},
      {"QUIT unanswered", quit_dropped, "sent", ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(db_.Pool()->Exec("DELETE FROM norvo_email_queue"));
    smtp::Options waits;
    waits.final_timeout = 200ms;
    testdb::CaptureFd err(2);
    auto s = Start(c.server, waits);
    const sql::Row row = Finished();
    EXPECT_EQ(row[0].Text(), c.state) << c.name;
    EXPECT_EQ(row[1].Int64(), 1) << c.name;
    EXPECT_EQ(row[2].IsNull() ? "" : row[2].Text(), c.reason) << c.name;
    EXPECT_TRUE(s->sender->Stop(std::chrono::steady_clock::now() + 30s));
    EXPECT_EQ(s->smtp->Drain().size(), 1u) << c.name;
    if (c.state == "failed") {
      EXPECT_NE(err.Text().find("ERROR email maybe delivered, not sent again domain=example.com"),
                std::string::npos)
          << c.name;
    }
  }
}

// A refusal names the recipient; neither the stored reason nor the log line does.
TEST_F(QueueSenderTest, RefusalsAreKeptWithoutTheAddress) {
  smtptest::ServerOptions refusing;
  refusing.rcpt_reply = "450 4.2.0 <ada@example.com>: Recipient address rejected";
  testdb::CaptureFd err(2);
  auto s = Start(refusing, {});
  ASSERT_TRUE(s->smtp->WaitSessions(1).size() == 1);
  s->sender->Stop(std::chrono::steady_clock::now() + 30s);
  const std::string log = err.Text();
  auto reason = db_.Pool()->QueryRow("SELECT reason FROM norvo_email_queue");
  ASSERT_TRUE(reason);
  EXPECT_EQ((*reason)[0].Text(),
            "failed to send email: 450 4.2.0 <[address]>: Recipient address rejected");
  EXPECT_NE(log.find("<[address]>: Recipient address rejected"), std::string::npos) << log;
  EXPECT_EQ(log.find("ada@"), std::string::npos) << log;
}

// A stop while the server holds the final dot unanswered keeps the message as failed, "maybe
// delivered": another instance must not send it again once the lease ends.
TEST_F(QueueSenderTest, AStopDuringTheFinalWaitLetsNoOneSendItAgain) {
  smtptest::ServerOptions unanswered;
  unanswered.stall_on = ".";
  smtp::Options waits;
  waits.final_timeout = 1h;
  testdb::CaptureFd err(2);
  auto s = Start(unanswered, waits, 1s);
  ASSERT_TRUE(s->smtp->WaitMessages(1));
  EXPECT_FALSE(s->sender->Stop(std::chrono::steady_clock::now() + 100ms));
  const std::string log = err.Text();
  EXPECT_NE(log.find("ERROR email maybe delivered before shutdown domain=example.com kept=failed"),
            std::string::npos)
      << log;
  const sql::Row row = Finished();
  EXPECT_EQ(row[0].Text(), "failed");
  EXPECT_EQ(row[2].Text(),
            "maybe delivered: the service stopped while the server's reply to the end of the "
            "message was awaited");
  std::this_thread::sleep_for(1100ms);  // past the lease
  auto again = s->queue->Claim();
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  // The sender is still in the exchange: it is left for the process's end, held by a static so
  // that the leak checker sees it still reachable.
  static Sending* const left = s.release();
  (void)left;
}

}  // namespace
