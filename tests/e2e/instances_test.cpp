// Several instances of the real binary on one database.

#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <regex>
#include <set>
#include <functional>
#include <thread>

#include "lib/crypto/seal.hpp"
#include "tests/e2e/admin_fixture.hpp"

namespace e2e {
namespace {

class Instances : public AdminFixture {
 protected:
  // The durable e-mail queue with short intervals, sending to the SMTP server at `smtp_port`.
  static Env QueueEnv(uint16_t smtp_port) {
    return {{"EMAIL_SMTP_PORT", std::to_string(smtp_port)},
            {"EMAIL_QUEUE_LEASE_SECONDS", "2"},
            {"EMAIL_QUEUE_RETRY_SECONDS", "1"},
            {"EMAIL_QUEUE_RETRY_MAX_SECONDS", "1"},
            {"EMAIL_QUEUE_ATTEMPTS", "100"}};
  }
  // Another instance beside service_, with the settings Start gives it.
  Service Another(uint16_t smtp_port) {
    Env env = DatabaseEnv();
    Override(env, {{"AUTH_JWT_SECRET", secret_},
                   {"APP_BASE_URL", "https://front.test"},
                   {"EMAIL_ENABLED", "true"},
                   {"EMAIL_SMTP_HOST", "127.0.0.1"},
                   {"EMAIL_FROM", "shop@shop.test"},
                   {"EMAIL_ADMIN", "admin@shop.test"}});
    Override(env, QueueEnv(smtp_port));
    return Service::Start(dir_.path(), env);
  }
  void Register(int i) {
    const std::string email = "u" + std::to_string(i) + "@shop.test";
    ASSERT_EQ(Post("/register", R"({"email":")" + email + R"(","password":"Password123",)"
                                R"("confirm_password":"Password123","first_name":"Ada",)"
                                R"("last_name":"Lovelace","lang":"en"})")
                  .status,
              201);
  }
  bool Eventually(const std::function<bool()>& done) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
      if (done()) return true;
    }
    return done();
  }
  bool Rows(const std::string& where, int64_t n) {
    return Eventually([&] { return Count("norvo_email_queue WHERE " + where) == n; });
  }
  static void Stop(Service& s) {
    ASSERT_TRUE(s.process->Signal(SIGTERM));
    auto stopped = s.process->Wait(std::chrono::seconds(30));
    ASSERT_TRUE(stopped && stopped->Exited() && stopped->code == 0) << s.process->Stderr();
  }
  // The distinct tokens of the links the sessions carry.
  static std::set<std::string> Tokens(const std::vector<smtptest::Session>& sessions) {
    std::set<std::string> tokens;
    for (const auto& s : sessions) {
      std::smatch m;
      if (std::regex_search(s.data, m, std::regex("token=([0-9a-f]{64})"))) tokens.insert(m[1]);
    }
    return tokens;
  }
};

// One instance while SMTP is down: messages are stored sealed and tried again; a reset message
// whose link expired is dropped; a stop with messages waiting loses none; once SMTP is back the
// next start sends each once and keeps no body.
TEST_F(Instances, MailWaitsForSMTPAndOutlivesAStop) {
  const uint16_t smtp_port = proctest::FreePort().value();  // nothing listens there yet
  const uint16_t metrics_port = proctest::FreePort().value();
  Env env = QueueEnv(smtp_port);
  env.emplace_back("METRICS_PORT", std::to_string(metrics_port));
  Start(env);
  Account("ada@shop.test");
  for (int i = 0; i < 3; ++i) Register(i);
  ASSERT_EQ(Post("/forgot-password", R"({"email":"ada@shop.test"})").status, 200);
  ASSERT_TRUE(Rows("state = 'queued' AND attempts > 1 AND reason IS NOT NULL", 4)) << Logs();
  // The metrics show them waiting, and the failed attempts.
  const auto metric = [&](const std::string& name) {
    auto scrape = http_client::Client(metrics_port).Do("GET", "/metrics");
    if (!scrape) return -1.0;
    std::smatch m;
    if (!std::regex_search(scrape->body, m, std::regex("\n" + name + " ([0-9.e+-]+)\n"))) {
      return -1.0;
    }
    return std::stod(m[1]);
  };
  EXPECT_TRUE(Eventually([&] {
    return metric("norvo_email_queue_depth") == 4 && metric("norvo_email_queue_oldest_seconds") > 0;
  })) << metric("norvo_email_queue_depth");
  EXPECT_GE(metric("norvo_email_failed_total"), 4);
  EXPECT_EQ(metric("norvo_email_queue_failed"), 0);

  // Neither links nor addresses are readable without the key.
  auto bodies = db_.Pool()->Query("SELECT body FROM norvo_email_queue");
  ASSERT_TRUE(bodies && bodies->size() == 4);
  const std::string key = *crypto::SealKeyFromHex(kTestQueueKey);
  for (const sql::Row& row : *bodies) {
    const std::string sealed = row[0].Text();
    EXPECT_EQ(sealed.find("token="), std::string::npos);
    EXPECT_EQ(sealed.find("shop.test"), std::string::npos);
    EXPECT_FALSE(crypto::Open(std::string(32, 'k'), sealed));
    auto opened = crypto::Open(key, sealed);
    ASSERT_TRUE(opened);
    EXPECT_NE(opened->find("token="), std::string::npos);
  }

  // The reset link works for an hour, the verification links for a day: let the first lapse.
  ASSERT_TRUE(db_.Pool()->Exec("UPDATE norvo_email_queue SET expires_at = NOW(6) "
                               "WHERE expires_at < NOW(6) + INTERVAL 2 HOUR"));
  ASSERT_TRUE(Rows("state = 'expired' AND body IS NULL", 1));

  Stop(service_);
  EXPECT_TRUE(Rows("state = 'queued' AND claim IS NULL", 3));

  // Started again with SMTP still down, then SMTP comes back.
  Start(QueueEnv(smtp_port));
  smtptest::ServerOptions back;
  back.port = smtp_port;
  smtptest::Server smtp(back);
  ASSERT_TRUE(Rows("state = 'sent' AND body IS NULL", 3)) << Logs();
  Stop(service_);
  const auto sessions = smtp.Drain();
  EXPECT_EQ(sessions.size(), 3u);
  EXPECT_EQ(Tokens(sessions).size(), 3u);
  for (const auto& s : sessions) EXPECT_EQ(s.data.find("reset-password"), std::string::npos);
}

// Two instances on one database: one is killed while it holds messages in a stalled SMTP
// exchange and others wait; the instances left send every message exactly once, also while both
// claim.
TEST_F(Instances, KilledInstancesMailIsSentOnceByTheOthers) {
  smtptest::ServerOptions stalled_options;
  stalled_options.silent = true;  // accepts and never greets
  smtptest::Server stalled(stalled_options);
  Start(QueueEnv(stalled.port()));
  for (int i = 0; i < 4; ++i) Register(i);
  // Its two senders hold one message each; two wait.
  ASSERT_TRUE(Rows("state = 'queued' AND claim IS NOT NULL", 2)) << Logs();
  ASSERT_TRUE(Rows("state = 'queued' AND claim IS NULL", 2));
  ASSERT_TRUE(service_.process->Signal(SIGKILL));
  ASSERT_TRUE(service_.process->Wait(std::chrono::seconds(10)));

  service_ = Another(smtp_->port());
  Service other = Another(smtp_->port());
  // Both take registrations while both send.
  const uint16_t first = service_.port;
  for (int i = 4; i < 14; ++i) {
    service_.port = i % 2 ? other.port : first;
    Register(i);
  }
  service_.port = first;
  ASSERT_TRUE(Rows("state = 'sent' AND body IS NULL", 14)) << Logs();
  Stop(service_);
  Stop(other);
  const auto sessions = smtp_->Drain();
  EXPECT_EQ(sessions.size(), 14u);
  EXPECT_EQ(Tokens(sessions).size(), 14u);
}

// A backlog stored under another key (a key rotated while 10,000 messages waited): the service
// stays up, leaves every sealed body as it was, writes one line per row and attempt, counts them,
// keeps delivering new mail meanwhile, and after the last attempt keeps the rows as failed.
TEST_F(Instances, ABacklogUnderAnotherKeyStopsNothing) {
  constexpr int kRows = 10000;
  const uint16_t metrics_port = proctest::FreePort().value();
  Start({{"EMAIL_QUEUE_LIMIT", "20000"},
         {"EMAIL_QUEUE_ATTEMPTS", "2"},
         {"EMAIL_QUEUE_RETRY_SECONDS", "1"},
         {"EMAIL_QUEUE_RETRY_MAX_SECONDS", "1"},
         {"METRICS_PORT", std::to_string(metrics_port)}});
  auto sealed = crypto::Seal(std::string(32, 'o'), R"({"to":"x@y.test","subject":"s","body":"b"})");
  ASSERT_TRUE(sealed);
  ASSERT_TRUE(
      db_.Pool()->Exec("INSERT INTO norvo_email_queue (state, body, next_attempt_at, created_at) "
                       "SELECT 'queued', ?, NOW(6), NOW(6) FROM seq_1_to_" +
                           std::to_string(kRows),
                       {*sealed}));
  Register(1);  // stored behind them, and still delivered
  ASSERT_EQ(smtp_->WaitSessions(1).size(), 1u) << Logs().substr(0, 2000);
  ASSERT_TRUE(Rows("state = 'sent'", 1));
  ASSERT_TRUE(Eventually([&] {
    return Count("norvo_email_queue WHERE state = 'failed'") == kRows;
  })) << Count("norvo_email_queue WHERE state = 'failed'");
  EXPECT_TRUE(service_.process->Running());
  EXPECT_EQ(Do("GET", "/health").status, 200);
  auto kept = db_.Pool()->QueryRow(
      "SELECT COUNT(*) FROM norvo_email_queue WHERE state = 'failed' AND attempts = 2 "
      "AND reason = 'cannot be opened with the key' AND body = ? AND finished_at IS NOT NULL",
      {*sealed});
  ASSERT_TRUE(kept);
  EXPECT_EQ((*kept)[0].Int64(), kRows);
  const std::string log = service_.process->Stderr();
  const auto lines = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(lines("Warning: a queued e-mail cannot be opened with the key id="), 2u * kRows);
  EXPECT_EQ(lines(" kept=failed\n"), size_t{kRows});
  auto scrape = http_client::Client(metrics_port).Do("GET", "/metrics");
  ASSERT_TRUE(scrape);
  EXPECT_NE(scrape->body.find("\nnorvo_email_queue_unopenable_total 20000\n"), std::string::npos);
}

// E-mail on with the queue on needs the queue's key.
TEST(InstancesWithoutKey, TheServiceRefusesToStart) {
  ScratchDir dir;
  const uint16_t port = proctest::FreePort().value();
  Env env = BaseEnv(port);
  Override(env, {{"EMAIL_ENABLED", "true"}, {"EMAIL_QUEUE_KEY", ""}});
  proctest::Process p = StartNorvo(env, dir.path());
  auto status = p.Wait(std::chrono::seconds(30));
  ASSERT_TRUE(status && status->Exited());
  EXPECT_EQ(status->code, 1);
  EXPECT_NE(p.Stderr().find("EMAIL_QUEUE_ENABLED needs EMAIL_QUEUE_KEY"), std::string::npos)
      << p.Stderr();
}

TEST_F(Instances, AReloadOnOneInstanceIsServedByTheOther) {
  StartService();
  const Headers admin = AdminSignedIn("boss@example.com");
  Service other = Service::Start(dir_.path(), DatabaseEnv());

  // A text added in the database beside a shipped one, as an editor would add it.
  auto place = db_.Pool()->QueryRow(
      "SELECT t.lang_id, s.name, c.name, t.scope_id, t.component_id FROM norvo_translations t "
      "JOIN norvo_scopes s ON s.id = t.scope_id JOIN norvo_components c ON c.id = t.component_id "
      "ORDER BY t.lang_id, t.scope_id, t.component_id LIMIT 1");
  ASSERT_TRUE(place) << place.error().What();
  const uint64_t lang = (*place)[0].Uint64();
  ASSERT_TRUE(db_.Pool()->Exec("INSERT INTO norvo_translations (lang_id, scope_id, component_id, "
                               "`key`, data) VALUES (?, ?, ?, 'probe_key', 'Added by an editor')",
                               {lang, (*place)[3].Uint64(), (*place)[4].Uint64()}));
  const std::string target = "/api/v1/translations?lang_id=" + std::to_string(lang) +
                             "&scope=" + (*place)[1].Text() + "&components=" + (*place)[2].Text();
  const auto served = [&](uint16_t port) {
    http_client::Client client(port, "127.0.0.1", std::chrono::seconds(30));
    auto reply = client.Do("GET", target, {}, {});
    return reply && reply->status == 200 &&
           reply->body.find("Added by an editor") != std::string::npos;
  };
  // Neither instance reads the tables again on its own.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_FALSE(served(service_.port));
  EXPECT_FALSE(served(other.port));

  ASSERT_EQ(Do("GET", "/api/v1/translations/reload", admin).status, 200);
  EXPECT_TRUE(served(service_.port));
  // The other instance follows within about a second; the limit here is generous.
  bool followed = false;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       !followed && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    followed = served(other.port);
  }
  EXPECT_TRUE(followed);
}

}  // namespace
}  // namespace e2e
