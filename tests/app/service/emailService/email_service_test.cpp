#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "app/service/emailService/emailService.hpp"
#include "app/utils/i18n/i18n.hpp"
#include "lib/sql/sql.hpp"
#include "tests/app/utils/i18n/fixture.hpp"
#include "tests/support/smtp/server.hpp"

namespace {

using smtptest::Server;
using smtptest::ServerOptions;
using smtptest::Session;

model::Translation Row(uint64_t lang, std::string key, std::string text) {
  return i18n_test::Row(lang, "Backend", "email", std::move(key), std::move(text));
}

// The body as written before DATA transparency: CR LF back to LF, stuffed dots removed (the
// style sheet's lines start with dots).
std::string Unwire(std::string_view wire) {
  std::string out;
  bool line_start = true;
  for (size_t i = 0; i < wire.size(); ++i) {
    if (line_start && wire.substr(i).starts_with("..")) ++i;
    line_start = wire[i] == '\n';
    if (wire.substr(i).starts_with("\r\n")) continue;
    out.push_back(wire[i]);
  }
  return out;
}

// The header lines and the body of a message as it arrived in DATA.
struct Received {
  std::vector<std::string> headers;
  std::string body;
};

Received Parse(const Session& s) {
  std::string data = s.data;
  EXPECT_TRUE(data.ends_with("\r\n.\r\n"));
  data.resize(data.size() - 5);
  size_t end = data.find("\r\n\r\n");
  EXPECT_NE(end, std::string::npos);
  Received r;
  for (size_t at = 0; at < end;) {
    size_t eol = data.find("\r\n", at);
    r.headers.push_back(data.substr(at, eol - at));
    at = eol + 2;
  }
  std::sort(r.headers.begin(), r.headers.end());
  r.body = data.substr(end + 4);
  return r;
}

class EmailServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(i18n::TransStore().LoadTranslations({
        Row(1, "email_verification_subject", "Verify your email ✓"),
        Row(1, "email_password_reset_subject", "Reset your password"),
        Row(2, "email_verification_subject", "Zweryfikuj adres"),
        Row(2, "email_password_reset_subject", "Zresetuj hasło"),
    }));
  }

  void Start(ServerOptions options = {}) {
    server_.emplace(std::move(options));
    cfg_.SMTPPort = server_->port();
  }

  emailService::EmailService Service() {
    return emailService::EmailService(cfg_, [this](std::string_view code) {
      looked_up_.emplace_back(code);
      static const std::map<std::string, uint64_t, std::less<>> ids = {{"en", 1}, {"pl", 2}};
      auto it = ids.find(code);
      if (it == ids.end()) return errors::Result<uint64_t>(std::unexpected(sql::ErrRecordNotFound));
      return errors::Result<uint64_t>(it->second);
    });
  }

  // The one dialogue the test caused, if the message reached the server.
  Session Only() {
    auto sessions = server_->WaitSessions(1);
    EXPECT_EQ(sessions.size(), 1u);
    return sessions.empty() ? Session{} : sessions[0];
  }

  config::EmailConfig cfg_{.SMTPHost = "127.0.0.1",
                           .SMTPPort = 0,
                           .SMTPUser = "mailer",
                           .SMTPPassword = "pw-9f8e",
                           .FromEmail = "shop@example.test",
                           .FromName = "Sklep Łódź",
                           .AdminEmail = "admin@example.test",
                           .Enabled = true};
  std::optional<Server> server_;
  std::vector<std::string> looked_up_;
};

TEST_F(EmailServiceTest, DeliversTheVerificationMessage) {
  Start();
  auto svc = Service();
  ASSERT_TRUE(svc.SendVerificationEmail("user@example.test", "ab12", "https://shop.test", ""));
  Session s = Only();
  EXPECT_EQ(s.mail_from, "<shop@example.test>");
  EXPECT_EQ(s.rcpt_to, std::vector<std::string>{"<user@example.test>"});
  EXPECT_EQ(s.auth_plain, std::string("\0mailer\0pw-9f8e", 15));
  Received r = Parse(s);
  std::vector<std::string> want = {"Content-Type: text/html; charset=utf-8",
                                   "From: Sklep Łódź <shop@example.test>", "MIME-Version: 1.0",
                                   "Subject: Verify your email ✓", "To: user@example.test"};
  EXPECT_EQ(r.headers, want);
  EXPECT_EQ(Unwire(r.body),
            svc.verificationEmailTemplate("https://shop.test/en/verify-email?token=ab12", 1));
  EXPECT_EQ(looked_up_, std::vector<std::string>{"en"});
}

TEST_F(EmailServiceTest, ChoosesLanguageAndBuildsLinks) {
  struct Case {
    bool reset;
    std::string lang, base, token, subject, link;
  };
  const Case cases[] = {
      {false, "pl", "https://shop.test", "t1", "Zweryfikuj adres",
       "https://shop.test/pl/verify-email?token=t1"},
      {true, "", "https://shop.test", "t2", "Reset your password",
       "https://shop.test/en/reset-password?token=t2"},
      {true, "pl", "https://shop.test/", "t3", "Zresetuj hasło",
       "https://shop.test//pl/reset-password?token=t3"},
      // Unknown code: texts of language 1, the link in English; the token is not escaped.
      {false, "xx", "https://shop.test", "a+b/c", "Verify your email ✓",
       "https://shop.test/en/verify-email?token=a+b/c"},
      {true, "en\"><b>", "https://shop.test", "t4", "Reset your password",
       "https://shop.test/en/reset-password?token=t4"},
  };
  for (const auto& c : cases) {
    Start();
    auto svc = Service();
    auto sent = c.reset ? svc.SendPasswordResetEmail("u@example.test", c.token, c.base, c.lang)
                        : svc.SendVerificationEmail("u@example.test", c.token, c.base, c.lang);
    ASSERT_TRUE(sent) << c.link << ": " << sent.error().What();
    Received r = Parse(Only());
    EXPECT_NE(std::find(r.headers.begin(), r.headers.end(), "Subject: " + c.subject),
              r.headers.end())
        << c.link;
    EXPECT_NE(r.body.find("<div class=\"link-container\">" + c.link + "</div>"), std::string::npos)
        << c.link;
  }
}

TEST_F(EmailServiceTest, NotifiesTheAdministrator) {
  Start();
  cfg_.FromName = "";
  auto svc = Service();
  ASSERT_TRUE(svc.SendNewUserAdminNotification("new@example.test", "Ann Lee", "https://shop.test"));
  Session s = Only();
  EXPECT_EQ(s.rcpt_to, std::vector<std::string>{"<admin@example.test>"});
  Received r = Parse(s);
  EXPECT_EQ(r.headers[1], "From:  <shop@example.test>");
  EXPECT_EQ(r.headers[3], "Subject: New User Registration - Repository Assignment Required");
  EXPECT_EQ(Unwire(r.body), svc.newUserAdminNotificationTemplate("new@example.test", "Ann Lee",
                                                                 "https://shop.test"));
  EXPECT_TRUE(looked_up_.empty());
}

TEST_F(EmailServiceTest, EmptyAdminAddressSendsNothingEvenWhenDisabled) {
  Start();
  cfg_.AdminEmail = "";
  for (bool enabled : {true, false}) {
    cfg_.Enabled = enabled;
    EXPECT_TRUE(Service().SendNewUserAdminNotification("n@example.test", "N", "https://s.test"));
  }
  EXPECT_TRUE(server_->Drain().empty());
}

TEST_F(EmailServiceTest, DisabledServiceRefusesEveryMessage) {
  Start();
  cfg_.Enabled = false;
  auto svc = Service();
  for (const auto& r : {svc.SendVerificationEmail("u@example.test", "t", "https://s.test", "en"),
                        svc.SendPasswordResetEmail("u@example.test", "t", "https://s.test", "en"),
                        svc.SendNewUserAdminNotification("u@example.test", "U", "https://s.test"),
                        svc.SendEmail("u@example.test", "s", "b")}) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().What(), "email service is disabled");
  }
  EXPECT_TRUE(server_->Drain().empty());
}

TEST_F(EmailServiceTest, WrapsTransportFailures) {
  struct Case {
    std::string bind, to;
    bool auth;
    std::string want;
  };
  const Case cases[] = {
      {"127.0.0.1", "u@example.test\r\nBcc: x@example.test", true,
       "failed to send email: smtp: A line must not contain CR or LF"},
      {"127.0.0.1", "u@example.test", false,
       "failed to send email: smtp: server doesn't support AUTH, and a user name is set to log in "
       "with"},
      // Loopback, but not one of the local machine's names: a remote host without TLS.
      {"127.0.0.2", "u@example.test", true, "failed to send email: unencrypted connection"},
  };
  for (const auto& c : cases) {
    ServerOptions o;
    o.bind_address = c.bind;
    o.auth = c.auth;
    Start(o);
    cfg_.SMTPHost = c.bind;
    auto r = Service().SendEmail(c.to, "s", "b");
    ASSERT_FALSE(r) << c.want;
    EXPECT_EQ(r.error().What(), c.want);
    ASSERT_NE(r.error().Cause(), nullptr);
    EXPECT_EQ("failed to send email: " + r.error().Cause()->What(), c.want);
    auto sessions = server_->Drain();
    // Nothing connects when the recipient is refused up front.
    EXPECT_EQ(sessions.size(), c.to.find('\n') == std::string::npos ? 1u : 0u) << c.want;
    for (const auto& s : sessions) {
      EXPECT_TRUE(s.auth_plain.empty()) << c.want;
      EXPECT_TRUE(s.data.empty()) << c.want;
    }
  }
}

}  // namespace
