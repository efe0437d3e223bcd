// The account journeys on the real binary: sign-up through the e-mailed link to a session, the
// session's rotation and end, and the password reset through its link.

#include <ctime>
#include <optional>
#include <regex>
#include <set>

#include "tests/e2e/auth_fixture.hpp"
#include "tests/support/mailparse/mailparse.hpp"
#include "tests/support/testdb/languages.hpp"

namespace e2e {
namespace {

// Shared by the two helpers below, so a date in another format is neither replaced nor parsed, and
// the comparisons fail.
const std::regex kDate(R"(Expires=\w{3}, \d{2} \w{3} \d{4} \d{2}:\d{2}:\d{2} GMT)");

// The attributes after the value, with the date replaced.
std::string Attributes(const std::string& line) {
  // Cuts from the first semicolon: `is_authenticated=1; Expires=(a date); Path=/` becomes `;
  // Expires=<date>; Path=/`. The line must contain a semicolon, as `substr` throws when given
  // `npos`.
  return std::regex_replace(line.substr(line.find(';')), kDate, "Expires=<date>");
}

// The cookie's Expires date in seconds since the epoch (0 when it has none).
std::time_t ExpiresAt(const std::string& line) {
  std::smatch found;
  if (!std::regex_search(line, found, kDate)) return 0;
  std::tm tm{};
  strptime(found.str().c_str(), "Expires=%a, %d %b %Y %H:%M:%S GMT", &tm);
  // The date is in GMT, so it is converted with `timegm`; `mktime` would shift it by the local
  // time zone of the machine.
  return timegm(&tm);
}

TEST_F(AuthService, SignUpVerifySessionRotationAndSignOut) {
  Start();
  // A sign-up names an active language; added after the start, so that the catalogue stays
  // unloaded and replies show their keys.
  db_.Exec(testdb::kLanguages);
  auto registered = Post("/register", R"({"email":"ada@shop.test","password":"Password123",)"
                                      R"("confirm_password":"Password123","first_name":"Ada",)"
                                      R"("last_name":"Lovelace","lang":"pl"})");
  ASSERT_EQ(registered.status, 201) << registered.body;
  EXPECT_EQ(MessageOf(registered), "auth.auth_registration_successful");
  EXPECT_TRUE(registered.All("Set-Cookie").empty());
  const std::string token = MailedToken();
  ASSERT_EQ(token.size(), 64u);
  EXPECT_NE(smtp_->WaitSessions(1)[0].data.find("https://front.test/pl/verify-email?token="),
            std::string::npos);

  auto completed = Post("/complete-registration", R"({"token":")" + token + R"("})");
  ASSERT_EQ(completed.status, 201) << completed.body;
  SetCookies cookies = CookiesOf(completed);
  EXPECT_EQ(cookies.names,
            (std::vector<std::string>{"access_token", "refresh_token", "is_authenticated",
                                      "has_session"}));
  EXPECT_EQ(Attributes(cookies.lines["access_token"]),
            "; Expires=<date>; Path=/; HttpOnly; SameSite=Lax");
  EXPECT_EQ(Attributes(cookies.lines["refresh_token"]),
            "; Expires=<date>; Path=/; HttpOnly; SameSite=Lax");
  // The refresh cookie outlives the access cookie by AUTH_REFRESH_EXPIRATION - AUTH_JWT_EXPIRATION.
  EXPECT_NEAR(static_cast<double>(ExpiresAt(cookies.lines["refresh_token"]) -
                                  ExpiresAt(cookies.lines["access_token"])),
              3600 - 900, 1);
  EXPECT_EQ(cookies.lines["is_authenticated"].substr(0, 19), "is_authenticated=1;");
  EXPECT_EQ(Attributes(cookies.lines["is_authenticated"]),
            "; Expires=<date>; Path=/; SameSite=Lax");
  // Readable, secret-free, and as long-lived as the refresh token.
  EXPECT_EQ(cookies.lines["has_session"].substr(0, 14), "has_session=1;");
  EXPECT_EQ(Attributes(cookies.lines["has_session"]), "; Expires=<date>; Path=/; SameSite=Lax");
  EXPECT_NEAR(static_cast<double>(ExpiresAt(cookies.lines["has_session"]) -
                                  ExpiresAt(cookies.lines["refresh_token"])),
              0, 1);
  const auto body = boost::json::parse(completed.body).as_object();
  EXPECT_EQ(body.at("token_type").as_string(), "Bearer");
  EXPECT_EQ(body.at("expires_in").as_int64(), 900);
  EXPECT_EQ(body.at("access_token").as_string(), cookies.Value("access_token"));
  EXPECT_EQ(body.at("user").at("username").as_string(), "");
  EXPECT_EQ(body.at("user").at("lang").as_string(), "pl");
  // The administrator is told of the new account.
  EXPECT_EQ(smtp_->WaitSessions(2).at(1).rcpt_to.at(0), "<admin@shop.test>");

  const std::string access = cookies.Value("access_token");
  for (const Headers& h : {Headers{{"Cookie", "access_token=" + access}},
                           Headers{{"Authorization", "Bearer " + access}}}) {
    auto me = Me(h);
    ASSERT_EQ(me.status, 200) << me.body;
    const auto user = boost::json::parse(me.body).at("user").as_object();
    EXPECT_EQ(user.at("email").as_string(), "ada@shop.test");
    EXPECT_EQ(user.at("username").as_string(), "");
  }

  const std::string refresh = cookies.Value("refresh_token");
  auto rotated = Post("/refresh", "", {{"Cookie", "refresh_token=" + refresh}});
  ASSERT_EQ(rotated.status, 200) << rotated.body;
  SetCookies next = CookiesOf(rotated);
  EXPECT_EQ(next.names.size(), 4u);
  EXPECT_NE(next.Value("refresh_token"), refresh);
  EXPECT_EQ(next.Value("refresh_token").size(), 64u);
  // Shown again at once: another request renewed it just now; refused without touching cookies.
  auto reused = Post("/refresh", "", {{"Cookie", "refresh_token=" + refresh}});
  EXPECT_EQ(reused.status, 401);
  EXPECT_EQ(ErrorOf(reused), "error.err_token_renewed");
  EXPECT_TRUE(reused.All("Set-Cookie").empty());
  // The body form, when there is no cookie.
  auto by_body = Post("/refresh", R"({"refresh_token":")" + next.Value("refresh_token") + R"("})");
  ASSERT_EQ(by_body.status, 200) << by_body.body;
  const std::string last = CookiesOf(by_body).Value("refresh_token");

  auto out = Post("/logout", "", {{"Cookie", "refresh_token=" + last}});
  ASSERT_EQ(out.status, 200);
  EXPECT_EQ(MessageOf(out), "auth.auth_logged_out_successfully");
  SetCookies cleared = CookiesOf(out);
  EXPECT_EQ(cleared.names,
            (std::vector<std::string>{"access_token", "refresh_token", "is_authenticated",
                                      "has_session"}));
  for (const auto& [name, line] : cleared.lines) {
    EXPECT_EQ(line.substr(0, name.size() + 2), name + "=;") << line;
  }
  // Its session ended: refused with a code of its own, so a page can tell the user why.
  auto ended = Post("/refresh", "", {{"Cookie", "refresh_token=" + last}});
  EXPECT_EQ(ended.status, 401);
  EXPECT_EQ(ended.body,
            R"({"error":"error.err_session_ended","code":"session_ended"})");
  EXPECT_EQ(CookiesOf(ended).names.size(), 4u);
  EXPECT_EQ(Count("norvo_sessions WHERE ended_at IS NULL"), 0);

  // Nothing secret reached a log line.
  const std::string logs = Logs();
  for (const std::string& secret :
       {std::string("Password123"), token, refresh, last, access, std::string("e2e-secret")}) {
    EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
  }
}

TEST_F(AuthService, PasswordResetThroughTheMailedLink) {
  Start();
  // Made directly in the database, so no mail is sent for it and the reset link is the first
  // message to arrive.
  Account("ada@shop.test");
  // Two logins open two independent sessions, so the test can tell ending all of them from ending
  // just one.
  auto first = Login("ada@shop.test");
  auto second = Login("ada@shop.test");
  ASSERT_EQ(first.status, 200) << first.body;
  ASSERT_EQ(Count("norvo_refresh_tokens"), 2);

  auto asked = Post("/forgot-password", R"({"email":"ada@shop.test"})");
  ASSERT_EQ(asked.status, 200);
  EXPECT_EQ(MessageOf(asked), "auth.auth_if_account_exists");
  const std::string token = MailedToken();
  ASSERT_EQ(token.size(), 64u);
  // The account was created without a language, and its link uses `en`.
  EXPECT_NE(smtp_->WaitSessions(1)[0].data.find("https://front.test/en/reset-password?token="),
            std::string::npos);

  auto reset = Post("/reset-password", R"({"token":")" + token + R"(","password":"NewPassword9"})");
  ASSERT_EQ(reset.status, 200) << reset.body;
  EXPECT_EQ(MessageOf(reset), "auth.auth_password_reset_successfully");
  // A reset gives no session of its own; the user has to log in with the new password.
  EXPECT_TRUE(reset.All("Set-Cookie").empty());
  // The count falls from 2 to 0: changing the password ends every session of the account.
  EXPECT_EQ(Count("norvo_refresh_tokens"), 0);
  for (const auto* old : {&first, &second}) {
    const std::string refresh = CookiesOf(*old).Value("refresh_token");
    EXPECT_EQ(Post("/refresh", "", {{"Cookie", "refresh_token=" + refresh}}).status, 401);
  }
  // Both directions are checked: the old password is refused and the new one works, so the reset
  // replaced the hash rather than adding a second valid password.
  EXPECT_EQ(Login("ada@shop.test").status, 401);
  EXPECT_EQ(Login("ada@shop.test", "NewPassword9").status, 200);
  // A reset token works once. A different, acceptable password is sent so that the refusal can
  // only be about the token.
  auto again = Post("/reset-password", R"({"token":")" + token + R"(","password":"NewPassword8"})");
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(ErrorOf(again), "error.err_invalid_reset_token");

  // A message stored just before SIGTERM is never lost: it goes out during the shutdown when a
  // sender claimed it in time, and otherwise waits, unclaimed, for the next instance.
  ASSERT_EQ(Post("/register", R"({"email":"bob@shop.test","password":"Password123",)"
                              R"("confirm_password":"Password123","first_name":"Bob",)"
                              R"("last_name":"B"})")
                .status,
            201);
  service_.process->Signal(SIGTERM);
  // The counts below are stable only after the process has exited, as until then a sender could
  // still change a row.
  ASSERT_TRUE(service_.process->Wait(std::chrono::seconds(30)).has_value());
  // The reset mail has already arrived, so waiting for one session is satisfied whether or not the
  // second message went out; the number is 1 or 2 accordingly.
  const auto delivered = static_cast<int64_t>(smtp_->WaitSessions(1).size());
  EXPECT_EQ(Count("norvo_email_queue WHERE state = 'sent'"), delivered);
  // Two messages were stored in all. Either 1 is queued and 1 delivered, or 0 are queued and 2
  // delivered; a row that was lost, or left claimed by the stopped process, would make the sum
  // fall short of 2.
  EXPECT_EQ(Count("norvo_email_queue WHERE state = 'queued' AND claim IS NULL") + delivered, 2);
}

// Each kind of message as a standard parser reads it off the wire: the header set, both parts,
// the link in full in both, and the Message-ID the queue kept with the row.
TEST_F(AuthService, EachMessageKindReadsAsAStandardMessageWithBothParts) {
  Start();
  db_.Exec(testdb::kLanguages);  // after the start: the catalogue stays unloaded
  ASSERT_EQ(Post("/register", R"({"email":"ada@shop.test","password":"Password123",)"
                              R"("confirm_password":"Password123","first_name":"Ada",)"
                              R"("last_name":"Lovelace","lang":"pl"})")
                .status,
            201);
  const std::string token = MailedToken();
  ASSERT_EQ(Post("/complete-registration", R"({"token":")" + token + R"("})").status, 201);
  ASSERT_EQ(Post("/forgot-password", R"({"email":"ada@shop.test"})").status, 200);
  const auto mails = smtp_->WaitSessions(3);
  ASSERT_EQ(mails.size(), 3u);
  // This database has no texts: subjects and labels show their keys.
  struct Want {
    std::string to, subject, link;
  };
  const Want wants[] = {
      {"<ada@shop.test>", "email.email_verification_subject",
       "https://front.test/pl/verify-email?token=" + token},
      {"<admin@shop.test>", "email.email_admin_notification_title",
       "https://front.test/admin/users"},
      {"<ada@shop.test>", "email.email_password_reset_subject",
       "https://front.test/pl/reset-password?token="},
  };
  std::set<std::string> ids;
  for (size_t i = 0; i < 3; ++i) {
    const Want& w = wants[i];
    std::optional<mailparse::Parsed> p;
    for (const auto& m : mails) {
      auto parsed = mailparse::Parse(mailparse::FromData(m.data));
      ASSERT_TRUE(parsed) << parsed.error().What();
      if (m.rcpt_to.at(0) == w.to && parsed->Header("Subject") == w.subject) p = *parsed;
    }
    ASSERT_TRUE(p) << w.subject;
    EXPECT_EQ(p->HeaderNames(),
              (std::vector<std::string>{"From", "To", "Subject", "Date", "Message-ID",
                                        "MIME-Version", "Content-Type"}));
    EXPECT_TRUE(p->defects.empty()) << w.subject;
    EXPECT_EQ(p->content_type, "multipart/alternative");
    ASSERT_TRUE(p->plain && p->html) << w.subject;
    EXPECT_NE(p->plain->find(w.link), std::string::npos) << *p->plain;
    EXPECT_NE(p->html->find("href=\"" + w.link), std::string::npos) << w.subject;
    if (w.to == "<admin@shop.test>") {
      EXPECT_NE(p->plain->find("Ada Lovelace"), std::string::npos) << *p->plain;
    }
    const std::string id = p->Header("Message-ID");
    EXPECT_TRUE(id.ends_with("@shop.test>")) << id;
    ids.insert(id);
    EXPECT_EQ(Count("norvo_email_queue WHERE message_id = '" + id + "'"), 1) << id;
  }
  EXPECT_EQ(ids.size(), 3u);
}

}  // namespace
}  // namespace e2e
