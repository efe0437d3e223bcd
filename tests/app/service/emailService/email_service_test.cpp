/*
 * Sends messages through EmailService to a local SMTP server and checks what arrives: the
 * envelope, the headers, the two body parts and the links in them. A test calls Start() to get a
 * server and its port, adjusts cfg_ if needed, builds the service with Service() and reads the
 * recorded dialogue with Only(), WaitSessions or Drain. Language codes are resolved by a lookup
 * that records each request, so the tests can also check when the service asks for a language. The
 * later tests cover queued messages, a disabled service and transport failures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <regex>

#include "app/service/emailService/emailService.hpp"
#include "app/utils/i18n/i18n.hpp"
#include "lib/sql/sql.hpp"
#include "tests/app/utils/i18n/fixture.hpp"
#include "tests/support/mailparse/mailparse.hpp"
#include "tests/support/smtp/server.hpp"

namespace {

using smtptest::Server;
using smtptest::ServerOptions;
using smtptest::Session;

model::Translation Row(uint64_t lang, std::string key, std::string text) {
  return i18n_test::Row(lang, "Backend", "email", std::move(key), std::move(text));
}

// A parse failure is recorded, but an empty Parsed is returned, so the calling test continues and
// fails on its own checks instead of dereferencing a missing value.
mailparse::Parsed Parse(const Session& s) {
  auto parsed = mailparse::Parse(mailparse::FromData(s.data));
  EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : parsed.error().What());
  return parsed.value_or(mailparse::Parsed{});
}

// Compared as a whole vector, so the order and the absence of further headers count too. It fits
// multipart messages; a message that is HTML alone also has Content-Transfer-Encoding.
const std::vector<std::string> kHeaders = {"From",       "To",           "Subject",     "Date",
                                           "Message-ID", "MIME-Version", "Content-Type"};

class EmailServiceTest : public ::testing::Test {
 protected:
  // The translation store is reached through a global accessor, so the texts are loaded once for
  // the suite. Languages 1 and 2 here are the ids that the lookup in Service() gives for "en" and
  // "pl".
  static void SetUpTestSuite() {
    ASSERT_TRUE(i18n::TransStore().LoadTranslations({
        Row(1, "email_verification_subject", "Verify your email ✓"),
        Row(1, "email_password_reset_subject", "Reset your password"),
        Row(2, "email_verification_subject", "Zweryfikuj adres"),
        Row(2, "email_password_reset_subject", "Zresetuj hasło"),
        Row(1, "email_greeting_name", "Hello %s,"),
        Row(1, "email_admin_notification_title", "A new account was registered"),
        Row(1, "email_admin_approval_title", "A new account is waiting for approval"),
        Row(2, "email_admin_notification_title", "Zarejestrowano nowe konto"),
        Row(2, "email_admin_approval_title", "Nowe konto czeka na zatwierdzenie"),
    }));
  }

  // Replaces any earlier server, so a loop can call it for each case and start with no recorded
  // sessions. It must run before Service(), which is handed cfg_ with the port filled in here.
  void Start(ServerOptions options = {}) {
    server_.emplace(std::move(options));
    cfg_.SMTPPort = server_->port();
  }

  // With no enqueue function the message goes straight to the server. The lookup captures this
  // fixture, so the returned service must not outlive it.
  emailService::EmailService Service(emailService::Enqueue enqueue = {},
                                     emailService::Letterhead letterhead = {"Sklep & Co", false}) {
    return emailService::EmailService(
        cfg_,
        [this](std::string_view code) {
          // Each request is noted before the code is resolved, so unknown codes show up in
          // looked_up_ as well.
          looked_up_.emplace_back(code);
          static const std::map<std::string, uint64_t, std::less<>> ids = {{"en", 1}, {"pl", 2}};
          auto it = ids.find(code);
          if (it == ids.end()) {
            return errors::Result<uint64_t>(std::unexpected(sql::ErrRecordNotFound));
          }
          return errors::Result<uint64_t>(it->second);
        },
        {}, std::move(enqueue), std::move(letterhead));
  }

  // The one dialogue the test caused, if the message reached the server.
  Session Only() {
    // If no session arrives, the failure is recorded and an empty Session returned, which spares
    // the caller an out-of-range access.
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

// Checks one message from the envelope down to the footer, with no language given, which must come
// out as English.
TEST_F(EmailServiceTest, DeliversTheVerificationMessage) {
  Start();
  auto svc = Service();
  ASSERT_TRUE(
      svc.SendVerificationEmail("user@example.test", "ab12", "https://shop.test", "", "Ann Lee"));
  Session s = Only();
  EXPECT_EQ(s.mail_from, "<shop@example.test>");
  EXPECT_EQ(s.rcpt_to, std::vector<std::string>{"<user@example.test>"});
  // The text starts with a NUL, so its length has to be given: 1 + 6 for the user name + 1 + 7 for
  // the password = 15. The empty part before the first NUL is the authorization identity of AUTH
  // PLAIN.
  EXPECT_EQ(s.auth_plain, std::string("\0mailer\0pw-9f8e", 15));
  const mailparse::Parsed p = Parse(s);
  EXPECT_EQ(p.HeaderNames(), kHeaders);
  EXPECT_TRUE(p.defects.empty()) << p.defects.front();
  // The raw headers must be pure ASCII although the sender's name and the subject are not; the
  // values compared below are the decoded ones.
  EXPECT_TRUE(p.header_ascii);
  EXPECT_EQ(p.Header("From"), "Sklep Łódź <shop@example.test>");
  EXPECT_EQ(p.Header("To"), "user@example.test");
  EXPECT_EQ(p.Header("Subject"), "Verify your email ✓");
  // The part after the @ is the domain of FromEmail.
  EXPECT_TRUE(std::regex_match(p.Header("Message-ID"), std::regex("<[0-9a-f]{32}@example\\.test>")))
      << p.Header("Message-ID");
  EXPECT_TRUE(std::regex_match(
      p.Header("Date"), std::regex("(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d [A-Z][a-z]{2} \\d{4} "
                                   "\\d\\d:\\d\\d:\\d\\d [+-]\\d{4}")))
      << p.Header("Date");
  EXPECT_EQ(p.content_type, "multipart/alternative");
  // The expected bodies come from the service's own template, so this proves that they arrive
  // unaltered; the checks for the greeting and the shop name look at the content itself.
  const auto want =
      svc.verificationEmailTemplate("https://shop.test/en/verify-email?token=ab12", 1, "Ann Lee");
  ASSERT_TRUE(p.plain && p.html);
  EXPECT_EQ(*p.plain, want.text);
  EXPECT_EQ(*p.html, want.html);
  EXPECT_NE(p.plain->find("Hello Ann Lee,"), std::string::npos);
  EXPECT_NE(p.plain->find("Sklep & Co. "), std::string::npos);  // the shop in the footer
  // A missing language leads to exactly one lookup, of "en".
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
    // A new server for each case keeps the count in Only() at one.
    Start();
    auto svc = Service();
    auto sent = c.reset ? svc.SendPasswordResetEmail("u@example.test", c.token, c.base, c.lang)
                        : svc.SendVerificationEmail("u@example.test", c.token, c.base, c.lang);
    ASSERT_TRUE(sent) << c.link << ": " << sent.error().What();
    const mailparse::Parsed p = Parse(Only());
    EXPECT_EQ(p.Header("Subject"), c.subject) << c.link;
    EXPECT_EQ(p.HeaderNames(), kHeaders) << c.link;
    ASSERT_TRUE(p.plain && p.html) << c.link;
    // The link in full in both parts.
    EXPECT_NE(p.plain->find(": " + c.link + "\n"), std::string::npos) << *p.plain;
    // The HTML part must show the address as readable text in its container, not just behind a
    // button.
    EXPECT_NE(p.html->find("<div class=\"link-container\">" + c.link + "</div>"), std::string::npos)
        << c.link;
  }
}

// The approval setting changes both the subject and the link, which then opens the user list
// filtered to accounts awaiting approval.
TEST_F(EmailServiceTest, NotifiesTheAdministrator) {
  struct Case {
    bool approval;
    std::string admin_lang, subject, link;
    std::vector<std::string> looked_up;
  };
  const Case cases[] = {
      // Language id 2 unless EMAIL_ADMIN_LANG names one; the user's never counts.
      {false, "", "Zarejestrowano nowe konto", "https://shop.test/admin/users", {}},
      {true,
       "",
       "Nowe konto czeka na zatwierdzenie",
       "https://shop.test/admin/users?filter=awaiting_approval",
       {}},
      {true,
       "en",
       "A new account is waiting for approval",
       "https://shop.test/admin/users?filter=awaiting_approval",
       {"en", "en"}},  // one is ours
  };
  for (const auto& c : cases) {
    Start();
    // Without a name the From header must be the bare address, as checked below.
    cfg_.FromName = "";
    cfg_.AdminLang = c.admin_lang;
    // The record lives as long as the fixture, so lookups of the previous case have to be dropped.
    looked_up_.clear();
    auto svc = Service({}, {"Shop", c.approval});
    ASSERT_TRUE(
        svc.SendNewUserAdminNotification("new@example.test", "Ann Lee", "https://shop.test"));
    Session s = Only();
    // The message goes to AdminEmail; the new user's address appears only in the text.
    EXPECT_EQ(s.rcpt_to, std::vector<std::string>{"<admin@example.test>"});
    const mailparse::Parsed p = Parse(s);
    EXPECT_EQ(p.HeaderNames(), kHeaders);
    EXPECT_EQ(p.Header("From"), "shop@example.test");
    EXPECT_EQ(p.Header("Subject"), c.subject);
    ASSERT_TRUE(p.plain && p.html);
    EXPECT_NE(p.plain->find(": " + c.link + "\n"), std::string::npos) << *p.plain;
    EXPECT_NE(p.html->find("<a href=\"" + c.link + "\" class=\"button\">"), std::string::npos);
    EXPECT_NE(p.plain->find("new@example.test"), std::string::npos);
    // Building the expected HTML resolves the administrator's language once more, which is why the
    // last case expects "en" twice. The check of looked_up_ therefore has to come after this call.
    EXPECT_EQ(*p.html, svc.newUserAdminNotificationTemplate("new@example.test", "Ann Lee",
                                                            "https://shop.test")
                           .html);
    EXPECT_EQ(looked_up_, c.looked_up);
  }
}

// The id is made when the message is queued: each delivery of the stored message carries it, and
// a message stored before there were ids or text parts still goes, as its HTML alone.
TEST_F(EmailServiceTest, KeepsTheMessageIdMadeWhenQueued) {
  Start();
  std::vector<emailqueue::Message> queued;
  // Takes the place of the queue: it keeps the message and reports success, so nothing reaches the
  // server until the test calls SendEmail itself.
  auto svc = Service([&](const emailqueue::Message& m, std::optional<std::chrono::seconds>) {
    queued.push_back(m);
    return errors::Status{};
  });
  ASSERT_TRUE(svc.SendPasswordResetEmail("u@example.test", "t1", "https://s.test", "en", "Bo"));
  ASSERT_TRUE(svc.SendPasswordResetEmail("u@example.test", "t2", "https://s.test", "en", "Bo"));
  ASSERT_EQ(queued.size(), 2u);
  // The two messages share recipient, language and name, yet each must get an id of its own.
  EXPECT_NE(queued[0].message_id, queued[1].message_id);
  EXPECT_FALSE(queued[0].text.empty());
  // Sending the same stored message twice plays a repeated delivery; both copies must carry the
  // queued id.
  ASSERT_TRUE(svc.SendEmail(queued[0]));
  ASSERT_TRUE(svc.SendEmail(queued[0]));
  // Leaves out the id and the text part, like a message from an older queue entry.
  ASSERT_TRUE(svc.SendEmail({.to = "u@example.test", .subject = "Old", .body = "<p>old</p>"}));
  auto sessions = server_->WaitSessions(3);
  ASSERT_EQ(sessions.size(), 3u);
  const mailparse::Parsed first = Parse(sessions[0]), again = Parse(sessions[1]),
                          old = Parse(sessions[2]);
  EXPECT_EQ(first.Header("Message-ID"), queued[0].message_id);
  EXPECT_EQ(again.Header("Message-ID"), queued[0].message_id);
  ASSERT_TRUE(first.plain);
  EXPECT_NE(first.plain->find("https://s.test/en/reset-password?token=t1"), std::string::npos);
  // With no text part there is nothing to offer as an alternative, so the message is a single HTML
  // part.
  EXPECT_EQ(old.content_type, "text/html");
  EXPECT_EQ(old.html, "<p>old</p>\n");
  EXPECT_EQ(old.HeaderNames(),
            (std::vector<std::string>{"From", "To", "Subject", "Date", "Message-ID", "MIME-Version",
                                      "Content-Type", "Content-Transfer-Encoding"}));
  // A message stored without an id gets one when it is sent, in the same form as the others.
  EXPECT_TRUE(
      std::regex_match(old.Header("Message-ID"), std::regex("<[0-9a-f]{32}@example\\.test>")));
}

// The empty address has to be tested before the enabled flag: a disabled service otherwise answers
// with an error, as the next test shows, while this call must succeed in both states.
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
  // Covers the three ready-made messages and the plain SendEmail. AdminEmail is set here, so the
  // notification cannot succeed early for want of a recipient.
  for (const auto& r : {svc.SendVerificationEmail("u@example.test", "t", "https://s.test", "en"),
                        svc.SendPasswordResetEmail("u@example.test", "t", "https://s.test", "en"),
                        svc.SendNewUserAdminNotification("u@example.test", "U", "https://s.test"),
                        svc.SendEmail("u@example.test", "s", "b")}) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().What(), "email service is disabled");
  }
  EXPECT_TRUE(server_->Drain().empty());
}

// Each failure must keep the transport's own error as its cause and put a fixed prefix in front of
// its text.
TEST_F(EmailServiceTest, WrapsTransportFailures) {
  struct Case {
    std::string bind, to;
    bool auth;
    std::string want;
  };
  // The first recipient carries a line break that would add a Bcc header if it were passed on. The
  // second server offers no AUTH although SMTPUser is set, and the message must not go out without
  // the login.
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
    // The client must connect to the address the server is bound to, or the case would end in a
    // refused connection instead of the expected error.
    cfg_.SMTPHost = c.bind;
    auto r = Service().SendEmail(c.to, "s", "b");
    ASSERT_FALSE(r) << c.want;
    EXPECT_EQ(r.error().What(), c.want);
    ASSERT_NE(r.error().Cause(), nullptr);
    // Checks the full text against the cause: the prefix followed by the cause's own message, with
    // nothing lost or added.
    EXPECT_EQ("failed to send email: " + r.error().Cause()->What(), c.want);
    auto sessions = server_->Drain();
    // Nothing connects when the recipient is refused up front.
    EXPECT_EQ(sessions.size(), c.to.find('\n') == std::string::npos ? 1u : 0u) << c.want;
    // Even where a connection was made, neither the credentials nor the message may have been
    // sent.
    for (const auto& s : sessions) {
      EXPECT_TRUE(s.auth_plain.empty()) << c.want;
      EXPECT_TRUE(s.data.empty()) << c.want;
    }
  }
}

}  // namespace
