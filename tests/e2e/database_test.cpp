// The service against a MariaDB server of the test's own, which the test stops and starts again
// while the service runs: replies turn into error replies, never a hang or a crash, and the
// service recovers by itself when the server is back.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <thread>

#include "tests/e2e/norvo_process.hpp"
#include "tests/support/http_client/http_client.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Runs one of the functions of scripts/lib/mariadb.sh.
void MariaDB(const std::string& call) {
  const std::string script =
      std::string("set -e; source ") + NORVO_SOURCE_DIR + "/scripts/lib/mariadb.sh; " + call;
  proctest::Options options;
  options.program = "bash";
  options.args = {"-c", script};
  auto p = proctest::Process::Start(std::move(options));
  ASSERT_TRUE(p.has_value()) << p.error().What();
  auto status = p->Wait(120s);
  ASSERT_TRUE(status.has_value()) << call;
  ASSERT_EQ(status->code, 0) << call << "\n" << p->Stdout() << p->Stderr();
}

boost::json::object Body(const http_client::Reply& reply) {
  return boost::json::parse(reply.body).as_object();
}

TEST(Database, ServiceRecoversWhenTheServerComesBack) {
  ScratchDir dir;
  const std::string data = (dir.path() / "mariadb").string();
  const uint16_t db_port = proctest::FreePort().value();
  const std::string source = NORVO_SOURCE_DIR;
  MariaDB("mariadb_start " + data + " " + std::to_string(db_port));
  MariaDB("mariadb_sql " + data + " -e 'CREATE DATABASE norvo'; mariadb_sql " + data + " norvo < " +
          source + "/db/schema.sql; mariadb_sql " + data + " norvo < " + source + "/db/seed.sql");

  Service s = Service::Start(
      dir.path() / "",
      {{"DB_PORT", std::to_string(db_port)}, {"DB_USER", "root"}, {"DB_NAME", "norvo"}});
  ASSERT_TRUE(
      s.process->WaitFor(proctest::Stream::kStderr, "Translations loaded successfully", 10s))
      << s.process->Stderr();
  auto get = [&](const std::string& target) {
    http_client::Client client(s.port, "127.0.0.1", 30s);
    auto reply = client.Do("GET", target);
    if (!reply) throw std::runtime_error("no reply to " + target);
    return *reply;
  };

  http_client::Reply before = get("/api/v1/langs?lang_id=2");
  ASSERT_EQ(before.status, 200) << before.body;
  EXPECT_EQ(Body(before).at("count").as_int64(), 2);
  const std::string polish_ok(Body(before).at("message").as_string());
  EXPECT_NE(polish_ok, "message_ok");

  MariaDB("mariadb_stop " + data);
  http_client::Reply down = get("/api/v1/langs?lang_id=2");
  EXPECT_EQ(down.status, 400);
  // No language can be chosen without the database, so the message is its key.
  EXPECT_EQ(Body(down).at("message").as_string(), "message_nok");
  EXPECT_EQ(get("/api/v1/translations/reload").status, 500);
  EXPECT_EQ(get("/health").status, 200);

  MariaDB("mariadb_start " + data + " " + std::to_string(db_port));
  http_client::Reply after = get("/api/v1/langs?lang_id=2");
  EXPECT_EQ(after.status, 200) << after.body;
  EXPECT_EQ(Body(after).at("message").as_string(), polish_ok);
  // The catalogue survived the failed reload.
  http_client::Reply settings = get("/api/v1/settings?lang_id=2");
  EXPECT_EQ(Body(settings).at("message").as_string(), polish_ok);

  MariaDB("mariadb_stop " + data);
  s.process->Signal(SIGTERM);
  auto status = s.process->Wait(15s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
}

}  // namespace
}  // namespace e2e
