#include "app/service/emailService/outbox.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "lib/log/log.hpp"
#include "tests/support/smtp/email_config.hpp"
#include "tests/support/smtp/server.hpp"
#include "tests/support/testdb/capture.hpp"

namespace {

using namespace std::chrono_literals;

TEST(Outbox, DeliversInTheBackground) {
  smtptest::Server smtp({});
  const config::EmailConfig cfg = smtptest::EmailConfig(smtp.port());
  emailService::Outbox outbox(std::make_shared<emailService::EmailService>(cfg, nullptr));
  const std::string token(64, 'a');
  ASSERT_TRUE(
      outbox.SendVerificationEmail("ada@one.test", token, "https://b.test", "").has_value());
  ASSERT_TRUE(outbox.SendPasswordResetEmail("bob@two.test", token, "https://b.test", "pl"));
  ASSERT_TRUE(outbox.SendNewUserAdminNotification("ada@one.test", "Ada ", "https://b.test"));
  EXPECT_TRUE(outbox.Drain(std::chrono::steady_clock::now() + 30s));
  auto sessions = smtp.WaitSessions(3);
  ASSERT_EQ(sessions.size(), 3u);
  std::multiset<std::string> to;
  for (const auto& s : sessions) to.insert(s.rcpt_to.at(0));
  EXPECT_EQ(to,
            (std::multiset<std::string>{"<ada@one.test>", "<bob@two.test>", "<admin@shop.test>"}));
}

// A server that never greets holds both senders; the queue then fills and drops, and the drain
// gives up at its deadline naming only the domains.
TEST(Outbox, FullQueueAndShutdownLogDomainsOnly) {
  smtptest::ServerOptions options;
  options.silent = true;
  smtptest::Server silent(options);
  const config::EmailConfig cfg = smtptest::EmailConfig(silent.port());
  smtp::Options slow;
  slow.greeting_timeout = 20s;
  auto outbox = std::make_unique<emailService::Outbox>(
      std::make_shared<emailService::EmailService>(cfg, nullptr, slow),
      emailService::Outbox::Options{.senders = 1, .queue_limit = 2});
  const std::string token(64, 'f');
  testdb::CaptureFd err(2);
  EXPECT_FALSE(outbox->SendVerificationEmail("x@evil.test\r\nRCPT TO:<y@z>", token, "u", ""));
  int queued = 0;
  for (int i = 0; i < 6; ++i) {
    if (outbox->SendVerificationEmail("user" + std::to_string(i) + "@full.test", token, "u", "")) {
      ++queued;
    }
    std::this_thread::sleep_for(20ms);  // let the sender take the first one
  }
  EXPECT_EQ(queued, 3);  // one being sent, two queued
  EXPECT_FALSE(outbox->Drain(std::chrono::steady_clock::now() + 200ms));
  const std::string log = err.Text();
  auto count = [&](std::string_view what) {
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("email dropped: the send queue is full"), 3u) << log;
  EXPECT_EQ(count("email dropped: recipient holds a line break"), 1u) << log;
  EXPECT_EQ(count("email not delivered before shutdown"), 3u) << log;
  EXPECT_EQ(count("domain=full.test"), 6u) << log;
  EXPECT_EQ(log.find("user1"), std::string::npos) << log;
  EXPECT_EQ(log.find(token), std::string::npos) << log;
  EXPECT_FALSE(outbox->SendVerificationEmail("late@full.test", token, "u", ""));
  // The sender still waits on the silent server: the outbox is left for the process's end, held
  // by a static so that the leak checker sees it still reachable.
  static emailService::Outbox* const left = outbox.release();
  (void)left;
}

}  // namespace

namespace {

// A delivery that fails is logged with the id of the request that queued the message.
TEST(Outbox, DeliveryFailureCarriesTheQueuingRequestsId) {
  const config::EmailConfig cfg = smtptest::EmailConfig(1);  // nothing listens on port 1
  testdb::CaptureFd err(2);
  {
    emailService::Outbox outbox(std::make_shared<emailService::EmailService>(cfg, nullptr));
    const logging::Context request{"req-9"};
    const logging::ScopedContext scoped(&request);
    ASSERT_TRUE(outbox.SendVerificationEmail("ada@one.test", "t", "https://b.test", ""));
  }
  const std::string log = err.Text();
  EXPECT_NE(log.find("ERROR email not delivered domain=one.test error="), std::string::npos) << log;
  EXPECT_NE(log.find(" request_id=req-9\n"), std::string::npos) << log;
}

}  // namespace
