// The service as the composition root makes it: configuration from the environment, languages
// from the language service (here without a database, so every lookup falls back to language 1).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "app/service/emailService/emailService.hpp"
#include "app/service/langsService/lang_service.hpp"
#include "app/utils/i18n/i18n.hpp"
#include "tests/app/utils/i18n/fixture.hpp"
#include "tests/support/smtp/server.hpp"

namespace {

TEST(NewEmailService, UsesTheProcessConfigurationAndLanguageService) {
  smtptest::Server server({});
  // An empty working folder, so that no .env file takes part.
  std::string dir = (std::filesystem::temp_directory_path() / "email-cfg-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  setenv("EMAIL_ENABLED", "true", 1);
  setenv("EMAIL_SMTP_HOST", "127.0.0.1", 1);
  setenv("EMAIL_SMTP_PORT", std::to_string(server.port()).c_str(), 1);
  setenv("EMAIL_FROM", "wired@example.test", 1);
  setenv("APP_NAME", "Wired Shop", 1);
  config::Init();
  ASSERT_TRUE(i18n::TransStore().LoadTranslations(
      {i18n_test::Row(1, "Backend", "email", "email_verification_subject", "Subject one")}));

  const langsService::LangService langs{langs::LangsRepo(db::Database())};
  auto sent = emailService::NewEmailService(config::cfg(), langs)
                  .SendVerificationEmail("u@example.test", "tok", "https://s.test", "pl");
  ASSERT_TRUE(sent) << sent.error().What();
  auto sessions = server.WaitSessions(1);
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].mail_from, "<wired@example.test>");
  EXPECT_NE(sessions[0].data.find("\r\nSubject: Subject one\r\n"), std::string::npos);
  EXPECT_NE(sessions[0].data.find("https://s.test/pl/verify-email?token=tok"), std::string::npos);
  EXPECT_NE(sessions[0].data.find("Wired Shop. "), std::string::npos);  // the footer's shop
  std::filesystem::remove_all(dir);
}

// A wait set to zero or less keeps RFC 5321's; any other is the setting, in whole milliseconds.
TEST(NewEmailService, SMTPWaitsComeFromTheSettings) {
  using namespace std::chrono_literals;
  config::EmailConfig cfg;
  cfg.SMTPGreetingTimeout = 1500us;
  cfg.SMTPCommandTimeout = 0s;
  cfg.SMTPDataTimeout = -1s;
  cfg.SMTPBlockTimeout = 7s;
  cfg.SMTPFinalTimeout = 20min;
  const smtp::Options o = emailService::SMTPOptions(cfg);
  EXPECT_EQ(o.greeting_timeout, 1ms);
  EXPECT_EQ(o.command_timeout, 5min);
  EXPECT_EQ(o.data_timeout, 2min);
  EXPECT_EQ(o.block_timeout, 7s);
  EXPECT_EQ(o.final_timeout, 20min);
}

}  // namespace
