// Several instances of the real binary on one database.

#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <regex>
#include <set>
#include <functional>
#include <thread>

#include "tests/e2e/admin_fixture.hpp"

namespace e2e {
namespace {

class Instances : public AdminFixture {
 protected:
  // An instance with the durable e-mail queue, sending to the SMTP server at `smtp_port`.
  Env QueueEnv(uint16_t smtp_port) {
    Env env = DatabaseEnv();
    for (auto& kv : Env{{"AUTH_JWT_SECRET", secret_},
                        {"APP_BASE_URL", "https://front.test"},
                        {"EMAIL_ENABLED", "true"},
                        {"EMAIL_SMTP_HOST", "127.0.0.1"},
                        {"EMAIL_SMTP_PORT", std::to_string(smtp_port)},
                        {"EMAIL_FROM", "shop@shop.test"},
                        {"EMAIL_ADMIN", "admin@shop.test"},
                        {"EMAIL_QUEUE_ENABLED", "true"},
                        {"EMAIL_QUEUE_KEY", std::string(64, 'a')},
                        {"EMAIL_QUEUE_RETRY_SECONDS", "1"},
                        {"EMAIL_QUEUE_ATTEMPTS", "100"}}) {
      env.push_back(kv);
    }
    return env;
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
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(
             std::chrono::milliseconds(100))) {
      if (done()) return true;
    }
    return done();
  }
};

// Each registration queues its verification message.
TEST_F(Instances, QueuedMailOutlivesStopsAndKillsAndIsSentOnceByTwoInstances) {
  const uint16_t down = proctest::FreePort().value();  // nothing listens there: SMTP is down
  Start(QueueEnv(down));
  for (int i = 0; i < 3; ++i) Register(i);
  ASSERT_TRUE(Eventually([&] { return Count("norvo_email_queue WHERE state = 'queued'") == 3; }));
  // A stop with messages waiting ends within the shutdown limit and leaves them queued.
  ASSERT_TRUE(service_.process->Signal(SIGTERM));
  auto stopped = service_.process->Wait(std::chrono::seconds(30));
  ASSERT_TRUE(stopped && stopped->Exited()) << Logs();
  EXPECT_EQ(Count("norvo_email_queue WHERE state = 'queued'"), 3);

  service_ = Service::Start(dir_.path(), QueueEnv(down));
  for (int i = 3; i < 6; ++i) Register(i);
  ASSERT_TRUE(Eventually([&] { return Count("norvo_email_queue WHERE state = 'queued'") == 6; }));
  // Stored sealed: neither the links nor the addresses are readable.
  EXPECT_EQ(Count("norvo_email_queue WHERE body LIKE '%token=%' OR body LIKE '%shop.test%'"), 0);
  ASSERT_TRUE(service_.process->Signal(SIGKILL));
  ASSERT_TRUE(service_.process->Wait(std::chrono::seconds(10)));

  // Two instances with SMTP back: every message once, and its body gone.
  Service b = Service::Start(dir_.path(), QueueEnv(smtp_->port()));
  Service c = Service::Start(dir_.path(), QueueEnv(smtp_->port()));
  ASSERT_TRUE(Eventually(
      [&] { return Count("norvo_email_queue WHERE state = 'sent' AND body IS NULL") == 6; }));
  const auto sessions = smtp_->Drain();
  EXPECT_EQ(sessions.size(), 6u);
  std::set<std::string> tokens;
  for (const auto& s : sessions) {
    std::smatch m;
    if (std::regex_search(s.data, m, std::regex("token=([0-9a-f]{64})"))) tokens.insert(m[1]);
  }
  EXPECT_EQ(tokens.size(), 6u);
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
