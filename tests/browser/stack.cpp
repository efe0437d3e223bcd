// Runs one command beside the whole service as a user meets it: the real binary serving the built
// front end (assets/public/dist of the source tree), a fresh database with the seed data on the
// test MariaDB (NORVO_TEST_DB_*), an SMTP stand-in whose messages land as files in a folder, and
// the Cloud Translation stand-in (which answers each text with itself, slowly for a text holding
// "[slow]", so that a journey can stop waiting for a translation, and with broken mark-up for a
// text holding "[broken]", so that a journey sees a translation fail).
// The browser journeys, the screenshots and the front-end benchmark run under it:
//
//   norvo_browser_stack COMMAND ARGS...
//
// The command gets NORVO_URL (the service), NORVO_MAILDIR (one file per message, NNNN.eml, each
// written whole before it appears), NORVO_JWT_SECRET and NORVO_TEST_DB_NAME, and its exit status
// is this program's.

#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/norvo_process.hpp"
#include "tests/support/gcloud/translation_stand_in.hpp"
#include "tests/support/smtp/server.hpp"
#include "tests/support/testdb/testdb.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSecret = "browser-journeys-secret";
constexpr std::chrono::milliseconds kSlowTranslation{2000};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Copies every finished SMTP dialogue into the folder, until stopped.
class MailDrop {
 public:
  MailDrop(smtptest::Server& smtp, fs::path dir) : smtp_(smtp), dir_(std::move(dir)) {
    fs::create_directories(dir_);
    thread_ = std::thread([this] { Loop(); });
  }
  ~MailDrop() {
    stop_ = true;
    smtp_.Drain();  // ends the wait of the loop
    thread_.join();
  }

 private:
  void Loop() {
    size_t seen = 0;
    int written = 0;
    while (!stop_) {
      const auto sessions = smtp_.WaitSessions(seen + 1);
      for (; seen < sessions.size(); ++seen) {
        const smtptest::Session& s = sessions[seen];
        if (s.data.empty()) continue;  // a probe, or a dialogue that sent nothing
        const fs::path name = dir_ / fmt::format("{:04}.eml", ++written);
        const fs::path part = dir_ / fmt::format(".{:04}.part", written);
        std::ofstream(part, std::ios::binary) << s.data;
        fs::rename(part, name);
      }
    }
  }

  smtptest::Server& smtp_;
  fs::path dir_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

int RunCommand(char** argv) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execvp(argv[0], argv);
    std::perror(argv[0]);
    ::_exit(127);
  }
  if (pid < 0) return 127;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int Run(char** command) {
  const fs::path source = NORVO_SOURCE_DIR;
  if (!fs::exists(source / "assets/public/dist/index.html")) {
    std::cerr << "the front end is not built (assets/public/dist): run scripts/setup\n";
    return 2;
  }
  testdb::TestDatabase db;
  db.Exec(ReadFile(source / "db/seed.sql"));
  smtptest::Server smtp({});
  e2e::ScratchDir work;
  MailDrop mail(smtp, work.path() / "mail");
  gcloudtest::TranslationStandIn translation;
  translation.WriteCredentials(work.path() / "service-account.json");
  translation.SetFaults([](const gcloudtest::TranslateCall& call, size_t) {
    gcloudtest::Fault fault;
    for (const std::string& c : call.contents) {
      if (c.find("[slow]") != std::string::npos) fault.delay = kSlowTranslation;
      fault.broken = fault.broken || c.find("[broken]") != std::string::npos;
    }
    return fault;
  });
  fs::create_directories(work.path() / "service/assets");
  fs::create_directory_symlink(source / "assets/public", work.path() / "service/assets/public");

  const config::DatabaseConfig dbc = db.Config();
  const uint16_t port = proctest::FreePort().value();
  const std::string url = fmt::format("http://127.0.0.1:{}", port);
  e2e::Env env = e2e::BaseEnv(port);
  e2e::Override(env, {
      {"DB_HOST", dbc.Host},
      {"DB_PORT", std::to_string(dbc.Port)},
      {"DB_USER", dbc.User},
      {"DB_PASSWORD", dbc.Password},
      {"DB_NAME", dbc.Name},
      {"AUTH_JWT_SECRET", std::string(kSecret)},
      {"AUTH_JWT_EXPIRATION", "900"},
      {"AUTH_REFRESH_EXPIRATION", "3600"},
      // The one limit a journey meets (guessing one fresh address); the others stay off, since
      // every journey comes from the same client address.
      {"AUTH_THROTTLE_PAIR_LIMIT", "5"},
      // As the package ships it: new accounts wait for an administrator.
      {"AUTH_REQUIRE_APPROVAL", "true"},
      {"APP_NAME", "Norvo Back Office"},
      {"APP_BASE_URL", url},
      {"EMAIL_ENABLED", "true"},
      {"EMAIL_SMTP_HOST", "127.0.0.1"},
      {"EMAIL_SMTP_PORT", std::to_string(smtp.port())},
      {"EMAIL_FROM", "office@shop.test"},
      {"EMAIL_ADMIN", "admin@shop.test"},
      {"GOOGLE_APPLICATION_CREDENTIALS", (work.path() / "service-account.json").string()},
      {"GOOGLE_CLOUD_PROJECT_ID", "browser-journeys"},
      {"GOOGLE_TRANSLATE_BASE_URL", translation.BaseURL()},
      {"GOOGLE_TRANSLATE_STAND_IN", "true"},
      // Offered, so the page shows its button; no journey follows it to Google.
      {"OAUTH_GOOGLE_CLIENT_ID", "browser-journeys"},
  });
  proctest::Process service = e2e::StartNorvo(env, work.path() / "service");
  if (!proctest::WaitForPort(port, std::chrono::seconds(20))) {
    std::cerr << "the service did not listen:\n" << service.Stderr();
    return 2;
  }

  ::setenv("NORVO_URL", url.c_str(), 1);
  ::setenv("NORVO_MAILDIR", (work.path() / "mail").c_str(), 1);
  ::setenv("NORVO_JWT_SECRET", std::string(kSecret).c_str(), 1);
  ::setenv("NORVO_TEST_DB_NAME", dbc.Name.c_str(), 1);
  const int code = RunCommand(command);
  if (code != 0) {
    const std::string log = service.Stdout() + service.Stderr();
    std::cerr << "--- the service's log (end) ---\n"
              << (log.size() > 6000 ? log.substr(log.size() - 6000) : log) << "\n";
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: norvo_browser_stack COMMAND ARGS...\n";
    return 2;
  }
  try {
    return Run(argv + 1);
  } catch (const std::exception& e) {
    std::cerr << "norvo_browser_stack: " << e.what() << "\n";
    return 2;
  }
}
