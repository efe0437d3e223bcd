// scripts/run on a copy of the repository's scripts and schema: whatever port an earlier run gave
// its MariaDB, the service always reaches the server the current run started, and the .env the
// first run wrote keeps the user's settings but no database settings, and an e-mail queue key is
// made when .env has none; the first run seeds a demo account and prints its password once;
// without Google credentials translations come from the fake beside it, marked as such, and the
// run says so, while NORVO_RUN_FAKE_TRANSLATE=0 leaves machine translation not configured.

#include <gtest/gtest.h>
#include <signal.h>

#include <boost/json/parse.hpp>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "tests/e2e/norvo_process.hpp"
#include "tests/support/http_client/http_client.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A repository root with the real scripts/run, a set-up step that installs nothing, and the
// schema and seed data.
void LayOutRepository(const fs::path& root) {
  const fs::path source = NORVO_SOURCE_DIR;
  fs::create_directories(root / "scripts/lib");
  fs::create_directories(root / "db");
  fs::copy_file(source / "scripts/run", root / "scripts/run");
  fs::copy_file(source / "scripts/lib/mariadb.sh", root / "scripts/lib/mariadb.sh");
  fs::copy_file(source / "scripts/lib/service_account.sh", root / "scripts/lib/service_account.sh");
  fs::copy_file(source / "scripts/lib/demo_account.sh", root / "scripts/lib/demo_account.sh");
  fs::copy_file(source / "db/schema.sql", root / "db/schema.sql");
  fs::copy_file(source / "db/seed.sql", root / "db/seed.sql");
  std::ofstream(root / "scripts/setup") << "#!/bin/sh\nexit 0\n";
  fs::permissions(root / "scripts/setup", fs::perms::owner_all);
}

// The pids of a process's children.
std::vector<pid_t> Children(pid_t pid) {
  std::ifstream in(fmt::format("/proc/{}/task/{}/children", pid, pid));
  std::vector<pid_t> out;
  for (pid_t child; in >> child;) out.push_back(child);
  return out;
}

// One run of scripts/run; a run that a failing check leaves behind is ended with its server.
class ScriptRun {
 public:
  ScriptRun(const fs::path& root, uint16_t db_port, uint16_t port, uint16_t metrics_port,
            bool fake_translate)
      : root_(root) {
    proctest::Options options;
    options.program = "bash";
    options.args = {(root / "scripts/run").string()};
    options.clear_env = true;
    options.env = {{"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"},
                   {"NORVO_RUN_DB_PORT", std::to_string(db_port)},
                   {"NORVO_RUN_BINARY", BinaryPath()},
                   {"SERVER_PORT", std::to_string(port)},
                   // Not the default 9464, which another run on this machine may hold.
                   {"METRICS_PORT", std::to_string(metrics_port)}};
    // No Google credentials are named: the fake starts unless turned off.
    options.env.push_back(
        {"NORVO_RUN_FAKE_TRANSLATE_BINARY", NORVO_BINARY_DIR "/bin/norvo_fake_translate"});
    if (!fake_translate) options.env.push_back({"NORVO_RUN_FAKE_TRANSLATE", "0"});
    auto started = proctest::Process::Start(std::move(options));
    if (!started) throw std::runtime_error(started.error().What());
    script_.emplace(std::move(*started));
  }
  ~ScriptRun() {
    if (script_->Running()) {
      for (pid_t child : Children(script_->Pid())) ::kill(child, SIGKILL);
      script_.reset();
      const std::string stop = fmt::format("source '{}/scripts/lib/mariadb.sh'; mariadb_stop '{}'",
                                           root_.string(), (root_ / "var/mariadb").string());
      std::system(fmt::format("bash -c \"{}\"", stop).c_str());
    }
  }
  ScriptRun(const ScriptRun&) = delete;
  ScriptRun& operator=(const ScriptRun&) = delete;

  proctest::Process& script() { return *script_; }
  // Stops the service as Ctrl-C would and waits for the script, which then stops MariaDB.
  std::optional<proctest::ExitStatus> Stop() {
    for (pid_t child : Children(script_->Pid())) ::kill(child, SIGINT);
    return script_->Wait(60s);
  }

 private:
  fs::path root_;
  std::optional<proctest::Process> script_;
};

// Waits for the service's port while the script runs. A script that ends first (its server did
// not start, say) fails the run at once with its output, instead of leaving the wait to the
// test's time limit, which ends the test with nothing said.
bool ServiceListens(ScriptRun& r, uint16_t port, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (proctest::WaitForPort(port, 200ms)) return true;
    if (!r.script().Running()) return proctest::WaitForPort(port, 0ms);
  }
  return false;
}

TEST(RunScript, EachRunConnectsToTheDatabaseItStarted) {
  ScratchDir dir;
  LayOutRepository(dir.path());
  std::string secret_line, demo_email, demo_password;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(fmt::format("run {}", run + 1));
    const uint16_t db_port = proctest::FreePort().value();
    uint16_t port = proctest::FreePort().value();
    while (port == db_port) port = proctest::FreePort().value();
    uint16_t metrics_port = proctest::FreePort().value();
    while (metrics_port == db_port || metrics_port == port) {
      metrics_port = proctest::FreePort().value();
    }
    // The first run with the fake turned off, the second with it on by default.
    ScriptRun r(dir.path(), db_port, port, metrics_port, run == 1);
    // Well within the test's own limit of 120 s, so that a failure is told with the output.
    ASSERT_TRUE(ServiceListens(r, port, 80s))
        << (r.script().Running() ? "still running" : "the script ended") << "\n"
        << r.script().Stdout() << r.script().Stderr();
    ASSERT_TRUE(proctest::WaitForPort(metrics_port, 10s));
    auto scrape = http_client::Client(metrics_port).Do("GET", "/metrics");
    ASSERT_TRUE(scrape.has_value());
    EXPECT_NE(scrape->body.find("norvo_http_requests_in_flight"), std::string::npos);

    http_client::Client client(port);
    auto langs = client.Do("GET", "/api/v1/langs");
    ASSERT_TRUE(langs.has_value()) << r.script().Stdout() << r.script().Stderr();
    EXPECT_EQ(langs->status, 200) << langs->body << r.script().Stderr();
    EXPECT_EQ(boost::json::parse(langs->body).at("count").as_int64(), 2) << langs->body;
    // E-mailed links lead to the front end this run serves.
    auto settings = client.Do("GET", "/api/v1/settings");
    ASSERT_TRUE(settings.has_value());
    const boost::json::value items = boost::json::parse(settings->body).at("items");
    EXPECT_EQ(items.at("app").at("base_url").as_string(), fmt::format("http://127.0.0.1:{}", port))
        << settings->body;
    EXPECT_EQ(items.at("features").at("translation_stand_in").as_bool(), run == 1);

    // The demo account: its password is printed by the run that creates it, and only then.
    const std::regex created("demo account (\\S+) with the password (\\S+) ");
    std::smatch m;
    const std::string out = r.script().Stdout();
    if (run == 0) {
      ASSERT_TRUE(std::regex_search(out, m, created)) << out;
      demo_email = m[1];
      demo_password = m[2];
    } else {
      EXPECT_FALSE(std::regex_search(out, m, created)) << out;
    }
    auto login =
        client.Do("POST", "/api/v1/public/auth/login", {{"Content-Type", "application/json"}},
                  R"({"email":")" + demo_email + R"(","password":")" + demo_password + R"("})");
    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(login->status, 200) << login->body << r.script().Stderr();
    // It is an administrator.
    const std::string token(boost::json::parse(login->body).at("access_token").as_string());
    auto admin = client.Do("GET", "/api/v1/restricted/admin/users",
                           {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(admin.has_value());
    EXPECT_EQ(admin->status, 200) << admin->body;
    // A seeded product translated by the fake; without it, translation is not configured.
    auto translated =
        client.Do("GET",
                  "/api/v1/restricted/product-description/translate-product-description"
                  "?productID=1&productShopID=1&productFromLangID=1&productToLangID=2",
                  {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(translated.has_value());
    if (run == 1) {
      EXPECT_EQ(translated->status, 200) << translated->body << r.script().Stderr();
      EXPECT_NE(translated->body.find("[fake translation] Stoneware mug"), std::string::npos)
          << translated->body;
      EXPECT_NE(out.find("Cloud Translation is a local stand-in at http://127.0.0.1:"),
                std::string::npos)
          << out;
    } else {
      EXPECT_EQ(translated->status, 503) << translated->body << r.script().Stderr();
      EXPECT_EQ(out.find("local stand-in"), std::string::npos) << out;
    }

    auto stopped = r.Stop();
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(stopped->code, 0) << r.script().Stderr();

    // The database settings never reach .env; what the user may edit there stays as written.
    const std::string env = ReadFile(dir.path() / ".env");
    EXPECT_EQ(env.find("\nDB_"), std::string::npos) << env;
    std::istringstream lines(env);
    std::string line;
    while (std::getline(lines, line) && !line.starts_with("AUTH_JWT_SECRET=")) {
    }
    EXPECT_NE(env.find("\nAUTH_REQUIRE_APPROVAL=true\n"), std::string::npos) << env;
    ASSERT_GT(line.size(), std::string_view("AUTH_JWT_SECRET=").size()) << env;
    if (run == 0) secret_line = line;
    EXPECT_EQ(line, secret_line);
    // The e-mail queue's key: in the .env the first run wrote, and added to a .env without one.
    std::smatch key;
    EXPECT_TRUE(std::regex_search(env, key, std::regex("\nEMAIL_QUEUE_KEY=([0-9a-f]{64})\n")))
        << env;
    if (run == 0) {
      std::ofstream(dir.path() / ".env", std::ios::trunc)
          << std::regex_replace(env, std::regex("EMAIL_QUEUE_KEY=[^\n]*\n"), "");
    }
  }
}

}  // namespace
}  // namespace e2e
