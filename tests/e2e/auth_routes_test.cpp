// Each account route's error replies and statuses, one table per route.

#include <algorithm>
#include <boost/json/serialize.hpp>
#include <chrono>

#include "lib/jwt/jwt.hpp"
#include "tests/e2e/auth_fixture.hpp"

namespace e2e {
namespace {

// Drives the account routes of a running service over HTTP and checks status, error text and side
// effects in the database, the mail server and the log. A fixture starts the service and creates
// accounts in three states: usable, inactive and unverified. Tables of requests then run in order
// through one shared helper, and the rows of a table share that database, so an earlier row can
// change what a later one meets. After a table, the tests count rows, read mail or sign in again
// to show that refused requests left nothing behind. Tokens for later steps come from the mails
// and cookies the service itself sent.
struct Case {
  std::string name;
  Headers headers;
  std::string body;
  int status;
  std::string error;  // the error member; empty: a reply without one
};

class AuthRoutes : public AuthService {
 protected:
  // Start must come first, since the accounts and the updates below need the running service and
  // its database. The two updates leave ada@ as the one account that can sign in.
  void SetUp() override {
    Start();
    Account("ada@shop.test");
    Account("off@shop.test");
    Account("new@shop.test");
    db_.Exec("UPDATE norvo_customers SET is_active = 0 WHERE email = 'off@shop.test'");
    db_.Exec("UPDATE norvo_customers SET email_verified = 0 WHERE email = 'new@shop.test'");
  }

  // Posts the rows one after another and compares with EXPECT, so a failing row is reported by
  // name and the rest still run. An empty expected error skips the error check, which leaves a
  // successful row judged by its status alone.
  void Check(const std::string& path, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      auto reply = Post(path, c.body, c.headers);
      EXPECT_EQ(reply.status, c.status) << path << " " << c.name << ": " << reply.body;
      if (!c.error.empty()) {
        EXPECT_EQ(ErrorOf(reply), c.error) << path << " " << c.name;
      }
    }
  }

  // Looks the id up instead of assuming insertion order. The row must exist, because the result is
  // dereferenced without a test.
  uint64_t ID(const std::string& email) {
    return (*db_.Pool()->QueryRow("SELECT id FROM norvo_customers WHERE email = ?", {email}))[0]
        .Uint64();
  }
};

const Headers kText = {{"Content-Type", "text/plain"}};
const Headers kForm = {{"Content-Type", "application/x-www-form-urlencoded"}};
// The boundary must stay the same as the one Multipart writes into the body.
const Headers kMultipart = {{"Content-Type", "multipart/form-data; boundary=XyZ"}};

// Builds a multipart body with one part per field and a closing delimiter. Values go in as raw
// bytes, which lets a test send invalid UTF-8; a value must not contain the boundary itself. An
// empty list gives the closing delimiter alone.
std::string Multipart(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [k, v] : fields) {
    out += "--XyZ\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" + v + "\r\n";
  }
  // The two extra dashes after the boundary mark the end of the body; without them the last part
  // would be unterminated.
  return out + "--XyZ--\r\n";
}

const std::string kInvalidBody = "error.err_invalid_body";

TEST_F(AuthRoutes, Login) {
  // The same valid credentials serve the refused content types and the successful row, so only the
  // header can explain the different replies.
  const std::string good = R"({"email":"ada@shop.test","password":"Password123"})";
  // An unknown address, a wrong password and an inactive account with a wrong password get the
  // same 401; the inactive and unverified replies appear only once the password is right. The long
  // password has 11 + 70 = 81 bytes, above bcrypt's limit of 72, and must count as wrong even
  // though it starts with the real one. The huge address is 1 MiB and must still get the ordinary
  // 401.
  Check("/login",
        {
            {"text/plain", kText, good, 400, kInvalidBody},
            {"no content type", {}, good, 400, kInvalidBody},
            {"empty JSON", kJSON, "", 400, kInvalidBody},
            {"JSON array", kJSON, "[1]", 400, kInvalidBody},
            {"number member", kJSON, R"({"email":"ada@shop.test","password":123})", 400,
             kInvalidBody},
            {"not UTF-8", kJSON, "{\"email\":\"ada@shop.test\",\"password\":\"\xff\"}", 400,
             kInvalidBody},
            {"empty object", kJSON, "{}", 400, "error.err_email_password_required"},
            {"no password", kJSON, R"({"email":"ada@shop.test"})", 400,
             "error.err_email_password_required"},
            {"unknown", kJSON, R"({"email":"x@shop.test","password":"Password123"})", 401,
             "error.err_invalid_credentials"},
            {"wrong password", kJSON, R"({"email":"ada@shop.test","password":"Password124"})", 401,
             "error.err_invalid_credentials"},
            {"over 72 bytes", kJSON,
             R"({"email":"ada@shop.test","password":"Password123)" + std::string(70, 'x') + R"("})",
             401, "error.err_invalid_credentials"},
            {"SQL in the address", kJSON, R"({"email":"' OR '1'='1","password":"Password123"})",
             401, "error.err_invalid_credentials"},
            {"huge address", kJSON,
             R"({"email":")" + std::string(1 << 20, 'a') + R"(","password":"x"})", 401,
             "error.err_invalid_credentials"},
            {"inactive, wrong password", kJSON, R"({"email":"off@shop.test","password":"x"})", 401,
             "error.err_invalid_credentials"},
            {"inactive", kJSON, R"({"email":"off@shop.test","password":"Password123"})", 400,
             "error.err_user_inactive"},
            {"unverified", kJSON, R"({"email":"new@shop.test","password":"Password123"})", 400,
             "error.err_email_not_verified"},
            {"form, not UTF-8", kForm, "email=%FF%FE%40shop.test&password=Password123", 400,
             kInvalidBody},
            {"multipart, overlong slash", kMultipart,
             Multipart({{"email", "ada\xc0\xafshop.test"}, {"password", "Password123"}}), 400,
             kInvalidBody},
            {"JSON", kJSON, good, 200, ""},
            {"URL-encoded form", kForm, "email=ada%40shop.test&password=Password123", 200, ""},
            {"multipart form", kMultipart,
             Multipart({{"email", "ada@shop.test"}, {"password", "Password123"}}), 200, ""},
        });
  // One stored refresh token for each of the three 200 rows: JSON, URL-encoded and multipart. A
  // higher count would mean that a refused sign-in had opened a session.
  EXPECT_EQ(Count("norvo_refresh_tokens"), 3);
}

TEST_F(AuthRoutes, Register) {
  // Created as a normal account and then marked deleted, so that its row, and with it the address,
  // stays in the table.
  Account("gone@shop.test");
  db_.Exec("UPDATE norvo_customers SET deleted_at = NOW(6) WHERE email = 'gone@shop.test'");
  // Joins the values without JSON escaping, so callers may pass only text that needs none. The
  // confirmation is separate from the password to let the two differ.
  auto body = [](std::string email, std::string pw, std::string confirm) {
    return R"({"email":")" + email + R"(","password":")" + pw + R"(","confirm_password":")" +
           confirm + R"(","first_name":"Bo","last_name":"Li"})";
  };
  // 11 + 70 = 81 bytes, over the 72 that bcrypt takes.
  const std::string long_pw = "Password123" + std::string(70, 'x');
  // The language exists but has active = 0, so the row using "de" shows that being in the table is
  // not enough.
  db_.Exec(
      "INSERT INTO norvo_language (id, created_at, name, iso_code, lang_code, date_format, "
      "date_format_short, is_default, active, flag) VALUES "
      "(9, NOW(6), 'Deutsch', 'de', 'de-de', 'd.m.Y', 'd.m', 0, 0, 'de')");
  // The language is checked before the password is hashed (a password bcrypt refuses shows it).
  auto in = [&](std::string lang, std::string pw = "Password123") {
    // One password fills both members, so a mismatch cannot be the reason for a refusal. The
    // language is inserted unescaped, which is why the mark-up row writes its quotation mark with
    // a backslash: the body stays valid JSON and the quotation mark arrives as part of the value.
    return R"({"email":"c@shop.test","password":")" + pw + R"(","confirm_password":")" + pw +
           R"(","first_name":"Bo","last_name":"Li","lang":")" + lang + R"("})";
  };
  const std::string unknown_language = "error.err_unknown_language";
  // Several rows have more than one fault and so fix the order of the checks: missing names are
  // reported before a missing password, and a taken address before differing passwords. The
  // refused rows for b@ come before the final form that registers it; had one of them stored the
  // account, that form would get 409 instead of 201. The bytes ED A0 80 encode a surrogate, which
  // UTF-8 does not allow.
  Check(
      "/register",
      {
          {"lang naming no language", kJSON, in("xx"), 400, unknown_language},
          {"lang with mark-up", kJSON, in(R"(en\"><b>)"), 400, unknown_language},
          {"lang longer than a code", kJSON, in("en-gb-oxford"), 400, unknown_language},
          {"lang of an inactive language", kJSON, in("de"), 400, unknown_language},
          {"lang unknown, password over 72 bytes", kJSON, in("xx", long_pw), 400, unknown_language},
          {"text/plain", kText, body("b@shop.test", "Password123", "Password123"), 400,
           kInvalidBody},
          {"empty JSON", kJSON, "", 400, kInvalidBody},
          {"number member", kJSON, R"({"first_name":1})", 400, kInvalidBody},
          {"no names", kJSON, R"({"email":"b@shop.test","password":"Password123"})", 400,
           "error.err_first_last_name_required"},
          {"no last name", kJSON, R"({"first_name":"Bo","email":"b@shop.test"})", 400,
           "error.err_first_last_name_required"},
          {"no password", kJSON, R"({"first_name":"Bo","last_name":"Li","email":"b@x.test"})", 400,
           "error.err_email_password_required"},
          {"taken, passwords differ", kJSON, body("ada@shop.test", "Password123", "x"), 409,
           "error.err_email_exists"},
          {"passwords differ", kJSON, body("b@shop.test", "Password123", "Password124"), 400,
           "error.err_passwords_do_not_match"},
          {"no confirmation", kJSON, body("b@shop.test", "Password123", ""), 400,
           "error.err_passwords_do_not_match"},
          {"weak", kJSON, body("b@shop.test", "Passwor12", "Passwor12"), 400,
           "error.err_invalid_password"},
          {"over 72 bytes", kJSON, body("b@shop.test", long_pw, long_pw), 500,
           "error.err_internal_server_error"},
          // The soft-deleted row still holds the address in the unique index.
          {"held by a deleted account", kJSON, body("gone@shop.test", "Password123", "Password123"),
           409, "error.err_email_exists"},
          {"form, name not UTF-8", kForm,
           "email=c%40shop.test&password=Password123&confirm_password=Password123&first_name=%ED"
           "%A0%80&last_name=Li",
           400, kInvalidBody},
          {"form", kForm,
           "email=b%40shop.test&password=Password123&confirm_password=Password123&first_name=Bo&"
           "last_name=Li",
           201, ""},
      });
  // The successful form names no language, so the stored 'en' is the default.
  EXPECT_EQ(Count("norvo_customers WHERE email = 'b@shop.test' AND lang = 'en'"), 1);
  // c@ is used by the language rows and by the form with the broken name, all refused, so no row
  // may exist for it.
  EXPECT_EQ(Count("norvo_customers WHERE email = 'c@shop.test'"), 0);
  // Waits for the mail session before draining, as the mail may arrive after the HTTP reply. The
  // size assertions stop the test before mails[0] is read from an empty list.
  ASSERT_EQ(smtp_->WaitSessions(1).size(), 1u);
  const auto mails = smtp_->Drain();
  ASSERT_EQ(mails.size(), 1u);
  // The recipient is compared as it stands in the SMTP envelope, angle brackets included.
  EXPECT_EQ(mails[0].rcpt_to, std::vector<std::string>{"<b@shop.test>"});
  // Logged without personal data: the database's duplicate-key text quotes the address.
  const std::string logs = Logs();
  EXPECT_NE(logs.find("Register error: failed to hash password (domain shop.test)"),
            std::string::npos)
      << logs;
  EXPECT_NE(logs.find("Register error: email already exists (domain shop.test)"),
            std::string::npos)
      << logs;
  // Searches for the local part with its @ sign, because the domain alone is expected in the log.
  EXPECT_EQ(logs.find("gone@"), std::string::npos) << logs;
}

TEST_F(AuthRoutes, CompleteRegistration) {
  auto reg =
      Post("/register", R"({"email":"b@shop.test","password":"Password123",)"
                        R"("confirm_password":"Password123","first_name":"Bo","last_name":"Li"})");
  // An assertion, since everything below depends on the token mailed by this registration.
  ASSERT_EQ(reg.status, 201);
  const std::string token = MailedToken();
  auto with = [](const std::string& t) { return R"({"token":")" + t + R"("})"; };
  // None of these refusals may use up or replace the real token, because the expiry check below
  // needs it to be recognised. Posting the database value is refused too: what is stored is not
  // what the link carries, so reading the table does not yield a working link. The 64 letters 'a'
  // are valid hex yet match no account, while 'Z' is not hex at all.
  Check("/complete-registration",
        {
            {"text/plain", kText, with(token), 400, kInvalidBody},
            {"empty JSON", kJSON, "", 400, kInvalidBody},
            {"no token", kJSON, "{}", 400, "error.err_token_required"},
            {"unknown", kJSON, with(std::string(64, 'a')), 400,
             "error.err_invalid_verification_token"},
            {"short", kJSON, with(token.substr(1)), 400, "error.err_invalid_verification_token"},
            {"not hex", kJSON, with(std::string(64, 'Z')), 400,
             "error.err_invalid_verification_token"},
            {"its stored hash", kJSON,
             with((*db_.Pool()->QueryRow("SELECT email_verification_token FROM norvo_customers "
                                         "WHERE email = 'b@shop.test'"))[0]
                      .Text()),
             400, "error.err_invalid_verification_token"},
        });
  // Moves the expiry one second into the past instead of waiting. There is no WHERE clause, so it
  // touches the other accounts as well, which this test does not use afterwards.
  db_.Exec("UPDATE norvo_customers SET email_verification_expires = NOW(6) - INTERVAL 1 SECOND");
  // The token itself is still the right one, so the reply must name the expiry and not an invalid
  // token.
  Check("/complete-registration",
        {{"expired", kJSON, with(token), 400, "error.err_verification_token_expired"}});
  // Successful completion is never reached here, so no session may have been stored.
  EXPECT_EQ(Count("norvo_refresh_tokens"), 0);
}

TEST_F(AuthRoutes, ForgotPassword) {
  // A code stored before sign-up checked it goes out in the link as English.
  db_.Exec("UPDATE norvo_customers SET lang = 'x\"><b>' WHERE email = 'ada@shop.test'");
  // The 200 rows look alike to the client, and only the mail count below tells them apart. The
  // form row is the first valid request for ada@ and sends the mail; the row after it repeats the
  // request and must send none, so their order matters.
  Check("/forgot-password",
        {
            {"text/plain", kText, R"({"email":"ada@shop.test"})", 400, kInvalidBody},
            {"empty JSON", kJSON, "", 400, kInvalidBody},
            {"no address", kJSON, "{}", 400, "error.err_email_required"},
            {"unknown", kJSON, R"({"email":"x@shop.test"})", 200, ""},
            {"unverified", kJSON, R"({"email":"new@shop.test"})", 200, ""},
            {"inactive", kJSON, R"({"email":"off@shop.test"})", 200, ""},
            {"form", kForm, "email=ada%40shop.test", 200, ""},
            {"within the hour", kJSON, R"({"email":"ada@shop.test"})", 200, ""},
        });
  // An unknown address gets the neutral message, which does not reveal whether an account exists.
  EXPECT_EQ(MessageOf(Post("/forgot-password", R"({"email":"x@shop.test"})")),
            "auth.auth_if_account_exists");
  ASSERT_EQ(smtp_->WaitSessions(1).size(), 1u);
  const auto mails = smtp_->Drain();
  // Exactly one mail for all the requests above: none for the unknown, unverified or inactive
  // address, and no second one for ada@.
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].rcpt_to, std::vector<std::string>{"<ada@shop.test>"});
  EXPECT_NE(mails[0].data.find("https://front.test/en/reset-password?token="), std::string::npos)
      << mails[0].data;
}

// An address reaches the database and the SMTP envelope only as a plain local@domain.
TEST_F(AuthRoutes, RegisterAndForgotPasswordTakeOnlyPlainAddresses) {
  // Covers characters that would end or extend an SMTP command, such as angle brackets, spaces, CR
  // and LF, and two lengths over the limit. The first entry gives its length of 14 because a plain
  // literal would stop at the NUL. The last has 245 + 10 = 255 bytes, one more than the longest
  // accepted address further down.
  const std::string refused[] = {
      std::string("nul\0@shop.test", 14),
      "p@shop.test> NOTIFY=NEVER ORCPT=rfc822;boss@evil.test",
      "<p@shop.test",
      "p@shop.test>",
      "p q@shop.test",
      "cr@shop.test\rRCPT TO:<x@evil.test>",
      "lf@shop.test\nRCPT TO:<x@evil.test>",
      std::string(10000, 'l') + "@shop.test",
      std::string(245, 'l') + "@shop.test",  // 255 bytes
  };
  // The serializer escapes NUL, CR and LF, so the body is valid JSON and the refusal concerns the
  // address, not the body. Joining strings by hand would give err_invalid_body instead.
  auto json = [](boost::json::object o) { return boost::json::serialize(o); };
  // Taken before the loop because SetUp has already created accounts; only a change in the number
  // matters.
  const auto customers = Count("norvo_customers");
  for (const std::string& email : refused) {
    const auto reg = Post("/register", json({{"email", email},
                                             {"password", "Password123"},
                                             {"confirm_password", "Password123"},
                                             {"first_name", "Bo"},
                                             {"last_name", "Li"}}));
    // The message shows at most 40 bytes of the address, as one of them is over 10000 bytes long.
    EXPECT_EQ(reg.status, 400) << email.substr(0, 40);
    EXPECT_EQ(ErrorOf(reg), "error.err_invalid_email") << email.substr(0, 40);
    const auto forgot = Post("/forgot-password", json({{"email", email}}));
    EXPECT_EQ(forgot.status, 400) << email.substr(0, 40);
    EXPECT_EQ(ErrorOf(forgot), "error.err_invalid_email") << email.substr(0, 40);
  }
  EXPECT_EQ(Count("norvo_customers"), customers);
  // A request refused for its address must not have stored a reset token for any account.
  EXPECT_EQ(Count("norvo_customers WHERE password_reset_token <> ''"), 0);

  // The plain ones work, and they are the only mail.
  const std::string longest = std::string(244, 'l') + "@shop.test";
  // 244 + 10 = 254 bytes, the accepted side of the length limit whose refused side is the 255-byte
  // entry above.
  EXPECT_EQ(Post("/register", json({{"email", longest},
                                    {"password", "Password123"},
                                    {"confirm_password", "Password123"},
                                    {"first_name", "Bo"},
                                    {"last_name", "Li"}}))
                .status,
            201);
  EXPECT_EQ(Post("/forgot-password", json({{"email", "ada@shop.test"}})).status, 200);
  // One session for the registration and one for the reset. Mail from a refused request would show
  // up as an extra recipient in the comparison below.
  ASSERT_EQ(smtp_->WaitSessions(2).size(), 2u);
  std::vector<std::string> to;
  for (const auto& mail : smtp_->Drain()) to.insert(to.end(), mail.rcpt_to.begin(), mail.rcpt_to.end());
  // Sorting makes the comparison independent of which mail arrived first.
  std::ranges::sort(to);
  EXPECT_EQ(to, (std::vector<std::string>{"<ada@shop.test>", "<" + longest + ">"}));
}

// A new verification e-mail for an account whose first one was lost: the same reply for every
// address, a mail only for an active, unverified local account, and the old link refused.
TEST_F(AuthRoutes, ResendVerification) {
  auto complete = [&](const std::string& token) {
    return Post("/complete-registration", R"({"token":")" + token + R"("})");
  };
  // The first e-mail is lost: registering again is refused, a new one is asked for.
  ASSERT_EQ(Post("/register", R"({"email":"lost@shop.test","password":"Password123",)"
                              R"("confirm_password":"Password123","first_name":"Bo",)"
                              R"("last_name":"Li"})")
                .status,
            201);
  // Must be read before the resend below, since MailedToken is used again there to fetch the newer
  // token.
  const std::string lost = MailedToken();
  EXPECT_EQ(Post("/register", R"({"email":"lost@shop.test","password":"Password123",)"
                              R"("confirm_password":"Password123","first_name":"Bo",)"
                              R"("last_name":"Li"})")
                .status,
            409);
  // One new e-mail a minute at most: the first went out a minute ago.
  db_.Exec("UPDATE norvo_customers SET email_verification_expires = email_verification_expires - "
           "INTERVAL 61 SECOND WHERE email = 'lost@shop.test'");
  // Works only because the expiry was moved back 61 seconds: the age of the last mail is judged
  // from that column, and without the shift the request would fall within the minute.
  ASSERT_EQ(Post("/resend-verification", R"({"email":"lost@shop.test"})").status, 200);
  const std::string fresh = MailedToken();
  ASSERT_FALSE(fresh.empty());
  // A resend issues a new token instead of mailing the old one again, which is what makes the
  // first link invalid.
  EXPECT_NE(fresh, lost);
  const auto old_link = complete(lost);
  EXPECT_EQ(old_link.status, 400);
  EXPECT_EQ(ErrorOf(old_link), "error.err_invalid_verification_token");

  // Unverified and active, so the provider is the one thing that can keep this account from
  // getting a mail.
  db_.Exec(
      "INSERT INTO norvo_customers (email, password, first_name, last_name, provider, "
      "email_verified, created_at, updated_at) VALUES ('g@shop.test', '', 'G', 'G', 'google', "
      "0, NOW(6), NOW(6))");
  // Without this, off@ would be silent for being verified; now only its inactive state can explain
  // the missing mail.
  db_.Exec("UPDATE norvo_customers SET email_verified = 0 WHERE email = 'off@shop.test'");
  // The 200 rows must send nothing, which the count of three mails further down confirms.
  Check("/resend-verification",
        {
            {"text/plain", kText, R"({"email":"new@shop.test"})", 400, kInvalidBody},
            {"empty JSON", kJSON, "", 400, kInvalidBody},
            {"no address", kJSON, "{}", 400, "error.err_email_required"},
            {"not plain", kJSON, R"({"email":"new@shop.test> NOTIFY=NEVER"})", 400,
             "error.err_invalid_email"},
            {"unknown", kJSON, R"({"email":"x@shop.test"})", 200, ""},
            {"verified", kJSON, R"({"email":"ada@shop.test"})", 200, ""},
            {"inactive", kJSON, R"({"email":"off@shop.test"})", 200, ""},
            {"google", kJSON, R"({"email":"g@shop.test"})", 200, ""},
        });
  // The two replies are compared in status and whole body, so a client cannot tell a pending
  // account from an address that does not exist.
  const auto unknown = Post("/resend-verification", R"({"email":"x@shop.test"})");
  const auto pending = Post("/resend-verification", "email=new%40shop.test", kForm);
  EXPECT_EQ(pending.status, unknown.status);
  EXPECT_EQ(MessageOf(pending), "auth.auth_verification_email_resent");
  EXPECT_EQ(pending.body, unknown.body);
  // Of those, only the account waiting for verification (one that never had a token) gets mail.
  const std::string first = MailedToken();
  ASSERT_FALSE(first.empty());
  const auto mails = smtp_->Drain();
  // The three are the first mail to lost@, its replacement and the one to new@. The tokens read
  // earlier did not remove their mails, so Drain still returns them all, in order of arrival.
  ASSERT_EQ(mails.size(), 3u);
  EXPECT_EQ(mails[2].rcpt_to, std::vector<std::string>{"<new@shop.test>"});

  // The new links work.
  EXPECT_EQ(complete(fresh).status, 201);
  EXPECT_EQ(complete(first).status, 201);
  EXPECT_EQ(Count("norvo_customers WHERE email IN ('lost@shop.test', 'new@shop.test') AND "
                  "email_verified = 1"),
            2);
}

TEST_F(AuthRoutes, ResetPassword) {
  ASSERT_EQ(Post("/forgot-password", R"({"email":"ada@shop.test"})").status, 200);
  const std::string token = MailedToken();
  auto with = [](const std::string& t, const std::string& pw) {
    return R"({"token":")" + t + R"(","password":")" + pw + R"("})";
  };
  // The weak password comes with the real token and must not use it up, as the expiry check below
  // presents the same token again. A missing token and a missing password share one error.
  Check("/reset-password",
        {
            {"text/plain", kText, with(token, "NewPassword1"), 400, kInvalidBody},
            {"empty JSON", kJSON, "", 400, kInvalidBody},
            {"no password", kJSON, R"({"token":"abc"})", 400, "error.err_token_password_required"},
            {"no token", kJSON, R"({"password":"NewPassword1"})", 400,
             "error.err_token_password_required"},
            {"unknown", kJSON, with(std::string(64, 'b'), "NewPassword1"), 400,
             "error.err_invalid_reset_token"},
            {"wrong alphabet", kJSON, with("'; DROP TABLE norvo_customers; --", "NewPassword1"),
             400, "error.err_invalid_reset_token"},
            {"weak", kJSON, with(token, "weak"), 400, "error.err_invalid_password"},
        });
  // Puts the expiry one second in the past for every account, so the test need not wait.
  db_.Exec("UPDATE norvo_customers SET password_reset_expires = NOW(6) - INTERVAL 1 SECOND");
  Check("/reset-password",
        {{"expired", kJSON, with(token, "NewPassword1"), 400, "error.err_reset_token_expired"}});
  // Signing in with the original password still works, so none of the refused resets changed it.
  EXPECT_EQ(Login("ada@shop.test").status, 200);
}

TEST_F(AuthRoutes, RefreshAndLogout) {
  auto session = Login("ada@shop.test");
  // The raw token is kept because the same one is presented again below, after the account and
  // then the token row have been changed.
  const std::string refresh = CookiesOf(session).Value("refresh_token");
  auto none = Post("/refresh", "", {});
  EXPECT_EQ(none.status, 400);
  EXPECT_EQ(ErrorOf(none), "error.err_refresh_token_required");
  // With no token at all there is no session to clear, so the reply leaves the browser's cookies
  // alone.
  EXPECT_TRUE(none.All("Set-Cookie").empty());
  auto form = Post("/refresh", "refresh_token=" + refresh, kForm);
  EXPECT_EQ(form.status, 400) << "the body form is JSON only";

  // Not run through Check, because the 401 replies must also be examined for cookies. A number in
  // place of the token counts as no token, hence 400 and not 401.
  const std::vector<Case> cases = {
      {"unknown cookie", {{"Cookie", "refresh_token=nope"}}, "", 401, "error.err_invalid_token"},
      {"unknown in the body", kJSON, R"({"refresh_token":"nope"})", 401, "error.err_invalid_token"},
      {"wrong member type", kJSON, R"({"refresh_token":5})", 400,
       "error.err_refresh_token_required"},
  };
  for (const Case& c : cases) {
    auto reply = Post("/refresh", c.body, c.headers);
    EXPECT_EQ(reply.status, c.status) << c.name;
    EXPECT_EQ(ErrorOf(reply), c.error) << c.name;
    if (c.status == 401) {
      // A token that is refused as invalid makes the reply set all four session cookies, the same
      // number that logout names below.
      EXPECT_EQ(CookiesOf(reply).names.size(), 4u) << c.name;
    }
  }
  db_.Exec("UPDATE norvo_customers SET is_active = 0 WHERE email = 'ada@shop.test'");
  auto inactive = Post("/refresh", "", {{"Cookie", "refresh_token=" + refresh}});
  EXPECT_EQ(inactive.status, 400);
  EXPECT_EQ(ErrorOf(inactive), "error.err_user_inactive");
  // The account is made active again so that the next refusal can only come from the expiry. The
  // token must also have survived the inactive refusal, or the reply would be invalid and not
  // expired.
  db_.Exec("UPDATE norvo_customers SET is_active = 1");
  db_.Exec("UPDATE norvo_refresh_tokens SET expires_at = NOW(6) - INTERVAL 1 SECOND");
  auto expired = Post("/refresh", "", {{"Cookie", "refresh_token=" + refresh}});
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(ErrorOf(expired), "error.err_token_expired");
  EXPECT_EQ(CookiesOf(expired).names.size(), 4u);

  // Logout succeeds without any session and still names the four cookies; the comparison also
  // fixes their order.
  auto out = Post("/logout", "", {});
  EXPECT_EQ(out.status, 200);
  EXPECT_EQ(CookiesOf(out).names,
            (std::vector<std::string>{"access_token", "refresh_token", "is_authenticated",
                                      "has_session"}));
}

// Makes a token header with a chosen algorithm name, which need not match how the token is then
// signed.
std::string Header(std::string_view alg) {
  return std::string(R"({"alg":")") + std::string(alg) + R"(","typ":"JWT"})";
}

TEST_F(AuthRoutes, AuthenticationStep) {
  const std::string access = CookiesOf(Login("ada@shop.test")).Value("access_token");
  // Seconds since the Unix epoch, the unit of a JWT's exp claim.
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // The session of the sign-in above: hand-made tokens name it.
  const size_t dot = access.find('.');
  // Takes the payload between the first and last dot: in "aa.bbb.cc" the dots are at 2 and 6, so 6
  // - 2 - 1 = 3 characters are decoded.
  const std::string sid = std::to_string(
      boost::json::parse(*jwt::Base64UrlDecode(access.substr(dot + 1, access.rfind('.') - dot - 1)))
          .at("sid")
          .to_number<uint64_t>());
  // Builds the payload by hand, so account and expiry can vary while the session stays a real one.
  auto claims = [&](uint64_t id, int64_t exp) {
    return R"({"user_id":)" + std::to_string(id) + R"(,"exp":)" + std::to_string(exp) +
           R"(,"sid":)" + sid + "}";
  };
  const std::string live = claims(ID("ada@shop.test"), now + 60);
  const std::string hs512 = jwt::SignHMAC(jwt::Alg::kHS512, Header("HS512"), live, secret_);
  // An unsigned token: the part after the last dot is empty.
  const std::string none =
      jwt::Base64UrlEncode(Header("none")) + "." + jwt::Base64UrlEncode(live) + ".";
  // The header says RS256, but the signature is an HMAC made with the service's own secret. It
  // must be refused for its algorithm even though the bytes would verify as HS256.
  const std::string rs256 = jwt::SignHS256(Header("RS256"), live, secret_);
  const std::string expired_bad =
      jwt::SignHS256(Header("HS256"), claims(ID("ada@shop.test"), now - 60), "not-the-secret");
  const std::string expired =
      jwt::SignHS256(Header("HS256"), claims(ID("ada@shop.test"), now - 60), secret_);
  const std::string resigned = jwt::SignHS256(Header("HS256"), live, "not-the-secret");
  std::string tampered = access;
  // Flips the lowest bit of the payload's third character, so a payload starting "eyJ" becomes
  // "eyK" and the signature no longer fits.
  tampered[tampered.find('.') + 3] ^= 1;
  const std::string deleted = jwt::SignHS256(Header("HS256"), claims(999999, now + 60), secret_);
  // Correctly signed and unexpired, so only the missing session id can cause the refusal.
  const std::string no_sid = jwt::SignHS256(
      Header("HS256"), R"({"user_id":1,"exp":)" + std::to_string(now + 60) + "}", secret_);
  // Pairs the id of off@ with the session of ada@. The expected 403 means the account's state is
  // answered before any mismatch with the session.
  const std::string inactive =
      jwt::SignHS256(Header("HS256"), claims(ID("off@shop.test"), now + 60), secret_);
  const Headers cookie = {{"Cookie", "access_token=" + access}};
  // Adds an Authorization header beside a working cookie. The malformed headers must still fail,
  // so a header that is present decides and the cookie does not rescue it.
  auto with = [&](std::string auth) {
    Headers h = cookie;
    h.emplace_back("Authorization", std::move(auth));
    return h;
  };
  // Sends the token without a cookie, so the outcome depends on this token alone.
  auto bearer = [](const std::string& t) { return Headers{{"Authorization", "Bearer " + t}}; };
  const std::string kFormat = "invalid authorization header format";
  const std::string kBad = "invalid or expired token";
  struct Auth {
    std::string name;
    Headers headers;
    int status;
    std::string error;
  };
  // Expired, altered and wrongly signed tokens share one message, so the reply does not tell which
  // check failed. The last two rows show that HS512 is accepted and that the cookie works without
  // a header.
  const std::vector<Auth> cases = {
      {"nothing", {}, 401, "authorization token required"},
      {"empty cookie", {{"Cookie", "access_token="}}, 401, "authorization token required"},
      {"lower-case scheme", with("bearer " + access), 401, kFormat},
      {"two spaces", with("Bearer  " + access), 401, kFormat},
      {"scheme alone", with("Bearer"), 401, kFormat},
      {"other scheme", with("Basic " + access), 401, kFormat},
      {"three parts", with("Bearer " + access + " x"), 401, kFormat},
      {"tab", with("Bearer\t" + access), 401, kFormat},
      // Trailing white space is not part of a header value.
      {"trailing space", with("Bearer "), 401, kFormat},
      {"tampered", bearer(tampered), 401, kBad},
      {"truncated", bearer(access.substr(0, access.size() - 5)), 401, kBad},
      {"re-signed", bearer(resigned), 401, kBad},
      {"alg none", bearer(none), 401, kBad},
      {"RS256", bearer(rs256), 401, kBad},
      {"expired", bearer(expired), 401, kBad},
      {"expired, bad signature", bearer(expired_bad), 401, kBad},
      {"garbage cookie", {{"Cookie", "access_token=abc"}}, 401, kBad},
      {"no session id", bearer(no_sid), 401, kBad},
      {"account gone", bearer(deleted), 401, "user not found"},
      {"account inactive", bearer(inactive), 403, "user account is inactive"},
      {"HS512", bearer(hs512), 200, ""},
      {"cookie", cookie, 200, ""},
  };
  db_.Exec("UPDATE norvo_customers SET is_active = 0 WHERE email = 'off@shop.test'");
  for (const Auth& c : cases) {
    auto reply = Me(c.headers);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
    if (!c.error.empty()) {
      EXPECT_EQ(ErrorOf(reply), c.error) << c.name;
    }
  }
  // The step guards every other path under the group and the restricted group, never the
  // public routes.
  auto get_login = Do("GET", "/api/v1/public/auth/login");
  // Only the POST to this path is public; a GET falls through to the guarded group.
  EXPECT_EQ(get_login.status, 401);
  EXPECT_EQ(ErrorOf(get_login), "authorization token required");
  EXPECT_EQ(ErrorOf(Do("GET", "/api/v1/public/auth/unknown")), "authorization token required");
  // The same unknown path gives 404 once signed in, so without a session the reply does not reveal
  // which paths exist.
  EXPECT_EQ(Do("GET", "/api/v1/public/auth/unknown", cookie).status, 404);
  EXPECT_EQ(ErrorOf(Do("GET", "/api/v1/restricted/anything")), "authorization token required");
  EXPECT_EQ(Do("POST", "/api/v1/public/auth/logout").status, 200);
}

}  // namespace
}  // namespace e2e
