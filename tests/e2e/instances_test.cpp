// Several instances of the real binary on one database.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/e2e/admin_fixture.hpp"

namespace e2e {
namespace {

class Instances : public AdminFixture {};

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
