// The service against a MariaDB server of the test's own, which the test stops and starts again
// while the service runs: replies turn into error replies, never a hang or a crash, and the
// service recovers by itself when the server is back.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/json/parse.hpp>
#include <thread>

#include "tests/e2e/norvo_process.hpp"
#include "tests/support/http_client/http_client.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Runs one of the functions of scripts/lib/mariadb.sh and returns its standard output.
std::string MariaDBOutput(const std::string& call) {
  const std::string script =
      std::string("set -e; source ") + NORVO_SOURCE_DIR + "/scripts/lib/mariadb.sh; " + call;
  proctest::Options options;
  options.program = "bash";
  options.args = {"-c", script};
  auto p = proctest::Process::Start(std::move(options));
  if (!p.has_value()) {
    ADD_FAILURE() << p.error().What();
    return {};
  }
  auto status = p->Wait(120s);
  EXPECT_TRUE(status.has_value()) << call;
  EXPECT_EQ(status ? status->code : -1, 0) << call << "\n" << p->Stdout() << p->Stderr();
  return p->Stdout();
}

void MariaDB(const std::string& call) { (void)MariaDBOutput(call); }

// Prepared statements the server has executed so far.
long StatementsExecuted(const std::string& data) {
  const std::string out = MariaDBOutput("mariadb_sql " + data +
                                        " -N -e \"SHOW GLOBAL STATUS LIKE 'Com_stmt_execute'\"");
  return std::stol(out.substr(out.find_first_of("0123456789")));
}

boost::json::object Body(const http_client::Reply& reply) {
  return boost::json::parse(reply.body).as_object();
}

// Creates the service's database on the server started in `data`.
void LoadSchemaAndSeed(const std::string& data) {
  const std::string source = NORVO_SOURCE_DIR;
  MariaDB("mariadb_sql " + data + " -e 'CREATE DATABASE norvo'; mariadb_sql " + data + " norvo < " +
          source + "/db/schema.sql; mariadb_sql " + data + " norvo < " + source + "/db/seed.sql");
}

// Holds a loopback port bound (not listening) so that nothing else takes it, outgoing sockets'
// ephemeral ports included, until the test's own server is about to listen there. Connections to
// it are refused meanwhile, as to a stopped server.
class PortReservation {
 public:
  explicit PortReservation(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << port;
  }
  ~PortReservation() { Release(); }
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The service on the database "norvo" of the server at db_port, running or not.
Service StartOn(const ScratchDir& dir, uint16_t db_port) {
  return Service::Start(
      dir.path() / "",
      {{"DB_PORT", std::to_string(db_port)}, {"DB_USER", "root"}, {"DB_NAME", "norvo"}});
}

http_client::Reply Get(uint16_t port, const std::string& target) {
  http_client::Client client(port, "127.0.0.1", 30s);
  auto reply = client.Do("GET", target);
  if (!reply) throw std::runtime_error("no reply to " + target);
  return *reply;
}

// Asks GET /ready until it answers `want` or the limit passes; the last reply.
http_client::Reply ReadyUntil(uint16_t port, int want, std::chrono::seconds limit = 30s) {
  http_client::Reply reply;
  for (auto deadline = std::chrono::steady_clock::now() + limit;;) {
    reply = Get(port, "/ready");
    if (reply.status == want || std::chrono::steady_clock::now() > deadline) return reply;
    std::this_thread::sleep_for(200ms);
  }
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Database, ServerThatComesUpLateIsUsedWithoutARestart) {
  ScratchDir dir;
  const std::string data = (dir.path() / "mariadb").string();
  const uint16_t db_port = proctest::FreePort().value();
  PortReservation reserved(db_port);
  Service s = StartOn(dir, db_port);
  ASSERT_TRUE(
      s.process->WaitFor(proctest::Stream::kStderr, "Failed to load translations on startup", 10s))
      << s.process->Stderr();
  auto get = [&](const std::string& target) { return Get(s.port, target); };
  EXPECT_EQ(get("/api/v1/langs").status, 400);
  EXPECT_EQ(get("/health").status, 200);
  http_client::Reply unready = get("/ready");
  EXPECT_EQ(unready.status, 503);
  EXPECT_EQ(Body(unready).at("reason"), "the database does not answer") << unready.body;

  // The server comes up with its data: filled on another port first, so that the retry cannot
  // find it half-loaded.
  MariaDB("mariadb_start " + data + " " + std::to_string(proctest::FreePort().value()));
  LoadSchemaAndSeed(data);
  MariaDB("mariadb_stop " + data);
  reserved.Release();
  MariaDB("mariadb_start " + data + " " + std::to_string(db_port));
  // The retry connects within its interval and then loads the catalogue and the languages.
  std::string message;
  for (auto deadline = std::chrono::steady_clock::now() + 60s;
       std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(200ms)) {
    http_client::Reply settings = get("/api/v1/settings?lang_id=2");
    message = std::string(Body(settings).at("message").as_string());
    if (message != "message_ok") break;
  }
  EXPECT_NE(message, "message_ok") << s.process->Stderr();
  http_client::Reply langs = get("/api/v1/langs?lang_id=2");
  EXPECT_EQ(langs.status, 200) << langs.body;
  EXPECT_EQ(Body(langs).at("message").as_string(), message);
  // The reload is for administrators: the authentication step answers, from the database.
  EXPECT_EQ(get("/api/v1/translations/reload").status, 401);
  EXPECT_EQ(ReadyUntil(s.port, 200).body, R"({"status":"ready"})");

  MariaDB("mariadb_stop " + data);
  s.process->Signal(SIGTERM);
  auto status = s.process->Wait(15s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
  // The first failure and the success are logged, not every attempt.
  const std::string log = s.process->Stderr();
  EXPECT_EQ(Count(log, "No connection to database was possible to establish"), 1u) << log;
  EXPECT_EQ(Count(log, "Database connection established successfully"), 1u) << log;
}

TEST(Database, ServiceRecoversWhenTheServerComesBack) {
  ScratchDir dir;
  const std::string data = (dir.path() / "mariadb").string();
  const uint16_t db_port = proctest::FreePort().value();
  MariaDB("mariadb_start " + data + " " + std::to_string(db_port));
  LoadSchemaAndSeed(data);

  Service s = StartOn(dir, db_port);
  ASSERT_TRUE(
      s.process->WaitFor(proctest::Stream::kStderr, "Translations loaded successfully", 10s))
      << s.process->Stderr();
  auto get = [&](const std::string& target) { return Get(s.port, target); };

  http_client::Reply before = get("/api/v1/langs?lang_id=2");
  ASSERT_EQ(before.status, 200) << before.body;
  EXPECT_EQ(Body(before).at("count").as_int64(), 2);
  const std::string polish_ok(Body(before).at("message").as_string());
  EXPECT_NE(polish_ok, "message_ok");
  EXPECT_EQ(ReadyUntil(s.port, 200).status, 200);

  // Choosing the language sends no statement: 200 requests cost at most the copy's refreshes.
  const long executed = StatementsExecuted(data);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(get("/health?lang_id=2").status, 200);
  EXPECT_LT(StatementsExecuted(data) - executed, 20);

  MariaDB("mariadb_stop " + data);
  http_client::Reply down = get("/api/v1/langs?lang_id=2");
  EXPECT_EQ(down.status, 400);
  // The language is still chosen, from the copy kept while the database is away.
  EXPECT_EQ(Body(down).at("message").as_string(), "Coś poszło nie tak");
  EXPECT_EQ(Body(get("/api/v1/settings?lang_id=2")).at("message").as_string(), polish_ok);
  // An administrator cannot be recognised without the database: no reload.
  EXPECT_EQ(get("/api/v1/translations/reload").status, 401);
  EXPECT_EQ(get("/health").status, 200);
  // Not ready while the database is away, with the reason; health stays as it is.
  http_client::Reply unready = ReadyUntil(s.port, 503);
  EXPECT_EQ(unready.status, 503);
  EXPECT_EQ(Body(unready).at("reason"), "the database does not answer") << unready.body;
  EXPECT_EQ(unready.Header("Cache-Control"), "no-store");

  MariaDB("mariadb_start " + data + " " + std::to_string(db_port));
  EXPECT_EQ(ReadyUntil(s.port, 200).status, 200);
  http_client::Reply after = get("/api/v1/langs?lang_id=2");
  EXPECT_EQ(after.status, 200) << after.body;
  EXPECT_EQ(Body(after).at("message").as_string(), polish_ok);
  // The catalogue survived the outage.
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
