/*
 * Drives the account side of the authentication service end to end: registration, e-mail
 * verification, sign-in, password reset and verification resends. The tests call auth_, read the
 * tokens out of the mails that were delivered, and look into norvo_customers to see what was
 * stored. Time is not waited for: the tests move the stored timestamps back with SQL to make links
 * expire or waiting periods end. The last tests call the service from several threads at once and
 * expect one winner or one mail.
 */
#include <atomic>
#include <thread>

#include "app/utils/responseErrors/response_errors.hpp"
#include "tests/app/service/authService/fixture.hpp"

namespace auth_test {
namespace {

namespace re = responseErrors;
using authService::AuthService;

// Adds a ready-made registration request and a one-value reader of the customer row to the shared
// fixture.
class Accounts : public AuthFixture {
 protected:
  // The empty LastName and Lang are deliberate inputs: the display name becomes "Ada " with its
  // trailing space, and the stored language falls back to "en".
  model::RegisterRequest Req(const std::string& email) {
    return {.Email = email,
            .Password = "Password123",
            .ConfirmPassword = "Password123",
            .FirstName = "Ada",
            .LastName = "",
            .Lang = ""};
  }
  // The column text is spliced into the statement, so callers can pass whole SQL expressions as
  // well as names. SQL NULL comes back as "NULL" and a missing row or failed query as "(none)",
  // which keeps both apart from an empty string.
  std::string Column(const std::string& column, const std::string& email) {
    auto row = db_.Pool()->QueryRow(
        "SELECT COALESCE(" + column + ", 'NULL') FROM norvo_customers WHERE email = ?", {email});
    return row ? (*row)[0].Text() : "(none)";
  }
};

TEST_F(Accounts, RegisterVerifyAndSignIn) {
  ASSERT_TRUE(auth_->Register(Req("ada@shop.test")).has_value());
  EXPECT_EQ(Column("is_active", "ada@shop.test"), "1");
  EXPECT_EQ(Column("email_verified", "ada@shop.test"), "0");
  EXPECT_EQ(Column("lang", "ada@shop.test"), "en");
  // The prefix of a bcrypt hash with cost 10.
  EXPECT_TRUE(Column("password", "ada@shop.test").starts_with("$2a$10$"));
  const std::string token = MailedToken();
  ASSERT_EQ(token.size(), 64u);
  // Only the token's hash is stored.
  EXPECT_EQ(Column("email_verification_token", "ada@shop.test"), authService::hashToken(token));
  // The link lives 24 hours.
  EXPECT_EQ(Column("ROUND(TIMESTAMPDIFF(SECOND, NOW(6), email_verification_expires) / 3600)",
                   "ada@shop.test"),
            "24");

  // The password is right, so the refusal comes from the unverified address alone.
  auto early = auth_->Login({.Email = "ada@shop.test", .Password = "Password123"});
  EXPECT_TRUE(early.error().SameAs(re::ErrEmailNotVerified));

  auto done = auth_->CompleteRegistration({.Token = token});
  ASSERT_TRUE(done.has_value()) << done.error().What();
  EXPECT_EQ(done->Response.User.Email, "ada@shop.test");
  EXPECT_EQ(Column("email_verified", "ada@shop.test"), "1");
  EXPECT_EQ(Column("email_verification_token", "ada@shop.test"), "");
  EXPECT_EQ(Column("email_verification_expires", "ada@shop.test"), "NULL");
  // The verification link starts a session, and so a sign-in.
  EXPECT_EQ(Column("last_login_at = (SELECT MAX(created_at) FROM norvo_sessions s WHERE "
                   "s.customer_id = norvo_customers.id)",
                   "ada@shop.test"),
            "1");
  // The first completion emptied the stored token, so the same link finds no account any more.
  auto again = auth_->CompleteRegistration({.Token = token});
  EXPECT_TRUE(again.error().SameAs(re::ErrInvalidVerificationToken));
  // The administrator hears of the new account, with its display name ("Ada ").
  auto sessions = smtp_.WaitSessions(2);
  // The first session delivered the verification mail, the second the administrator's notice.
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[1].rcpt_to, std::vector<std::string>{"<admin@shop.test>"});
  EXPECT_NE(sessions[1].data.find("Ada "), std::string::npos);

  auto login = auth_->Login({.Email = "ada@shop.test", .Password = "Password123"});
  ASSERT_TRUE(login.has_value());
  EXPECT_NE(Column("last_login_at", "ada@shop.test"), "NULL");
  EXPECT_FALSE(auth_->GetUserByID(login->Response.User.UserID)->Password.empty());
}

// Every refusal must leave the customer table at the one row made here and send no mail.
TEST_F(Accounts, RegisterRefusals) {
  Account("taken@shop.test");
  auto req = [&](std::string password, std::string confirm) {
    model::RegisterRequest r = Req("new@shop.test");
    r.Password = std::move(password);
    r.ConfirmPassword = std::move(confirm);
    return r;
  };
  // Two faults at once: the address is taken and the passwords differ. The expected error shows
  // which of them is reported first.
  model::RegisterRequest taken = req("Password123", "different");
  taken.Email = "taken@shop.test";
  const std::string long_ok = "Aa1" + std::string(70, 'x');  // 73 bytes, passes the rule
  struct Case {
    std::string name;
    model::RegisterRequest r;
    const errors::Error* want;  // null: an internal error
  };
  const Case cases[] = {
      {"taken, passwords differ", taken, &re::ErrEmailExists},
      {"passwords differ", req("Password123", "Password124"), &re::ErrPasswordsDoNotMatch},
      {"confirmation empty", req("Password123", ""), &re::ErrPasswordsDoNotMatch},
      {"nine characters", req("Passwor12", "Passwor12"), &re::ErrInvalidPassword},
      {"over 72 bytes", req(long_ok, long_ok), nullptr},
  };
  for (const Case& c : cases) {
    auto r = auth_->Register(c.r);
    ASSERT_FALSE(r.has_value()) << c.name;
    if (c.want) {
      EXPECT_TRUE(r.error().SameAs(*c.want)) << c.name << ": " << r.error().What();
    } else {
      // No match among the response errors means that the caller sees an internal failure. The
      // length limit is met while hashing, after the password rule has already accepted the 73
      // bytes.
      EXPECT_EQ(re::Match(r.error()), nullptr) << c.name;
      EXPECT_TRUE(r.error().What().starts_with("failed to hash password: ")) << r.error().What();
    }
  }
  EXPECT_EQ(Count("norvo_customers"), 1);
  EXPECT_TRUE(Mails().empty());
}

TEST_F(Accounts, PasswordRuleCountsCharactersAndUnicodeDigits) {
  struct Case {
    std::string password;
    bool ok;
  };
  // A password needs ten characters with an upper-case letter, a lower-case letter and a digit.
  // Length is counted in characters: "Pa1" and five two-byte letters make 8 characters and fail,
  // and two more letters make 10 and pass. A newline is accepted at the end but not in the middle.
  const Case cases[] = {
      {"Password12", true},
      {"Passwor12", false},
      {"password12", false},
      {"PASSWORD12", false},
      {"Passwordxx", false},
      {"Passwordx\xd9\xa3", true},                             // ARABIC-INDIC DIGIT THREE
      {"Pa1\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", false},  // 8 characters, 13 bytes
      {"Pa1\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9xx", true},
      {"Password12\n", true},
      {"Pass\nword12", false},
      {"Password12\xff", false},  // not UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AuthService::validatePassword(c.password).has_value(), c.ok) << c.password;
  }
}

TEST_F(Accounts, SignInRefusals) {
  Account("ada@shop.test");
  model::Customer off = Account("off@shop.test");
  db_.Exec("UPDATE norvo_customers SET is_active = 0 WHERE email = 'off@shop.test'");
  Account("new@shop.test");
  db_.Exec("UPDATE norvo_customers SET email_verified = 0 WHERE email = 'new@shop.test'");
  Account("gone@shop.test");
  db_.Exec("UPDATE norvo_customers SET deleted_at = NOW(6) WHERE email = 'gone@shop.test'");
  // Has no password, so neither an empty nor an arbitrary one may sign in.
  model::Customer google{.Email = "g@shop.test", .Provider = "google", .EmailVerified = true};
  ASSERT_TRUE(auth_->customers().Create(google).has_value());
  // Starts with the right password but is 11 + 70 = 81 bytes long, so it is refused without a
  // bcrypt check.
  const std::string long_pw = "Password123" + std::string(70, 'x');
  struct Case {
    std::string email, password;
    const errors::Error& want;
  };
  const Case cases[] = {
      {"nobody@shop.test", "Password123", re::ErrInvalidCredentials},
      {"ada@shop.test", "Password124", re::ErrInvalidCredentials},
      {"ada@shop.test", long_pw, re::ErrInvalidCredentials},
      // The account's state is told only to whoever knows its password.
      {"off@shop.test", "wrong", re::ErrInvalidCredentials},
      {"new@shop.test", "wrong", re::ErrInvalidCredentials},
      {"off@shop.test", "Password123", re::ErrUserInactive},
      {"new@shop.test", "Password123", re::ErrEmailNotVerified},
      {"gone@shop.test", "Password123", re::ErrInvalidCredentials},
      {"g@shop.test", "", re::ErrInvalidCredentials},
      {"g@shop.test", "anything", re::ErrInvalidCredentials},
  };
  for (const Case& c : cases) {
    // Taken before each attempt, so the difference below counts only the checks of this one
    // sign-in.
    const uint64_t before = bcrypt::ChecksRun();
    auto r = auth_->Login({.Email = c.email, .Password = c.password});
    ASSERT_FALSE(r.has_value()) << c.email;
    EXPECT_TRUE(r.error().SameAs(c.want)) << c.email << ": " << r.error().What();
    // One check each, known address or not, so that the time tells nothing; bcrypt takes no
    // password longer than it can hash whole, for any account.
    const uint64_t want = c.password.size() > bcrypt::kMaxPasswordBytes ? 0 : 1;
    EXPECT_EQ(bcrypt::ChecksRun() - before, want) << c.email << " " << c.password;
  }
  // None of the refused attempts may leave a refresh token behind.
  EXPECT_EQ(Count("norvo_refresh_tokens"), 0);
  // Deactivation blocks signing in, but the account can still be looked up by id.
  EXPECT_TRUE(auth_->GetUserByID(off.ID).has_value());
}

// Completing a registration confirms the address and nothing else. Were it to set is_active too,
// an old link could undo a deactivation made in the meantime.
TEST_F(Accounts, CompletingKeepsADeactivatedAccountDeactivated) {
  ASSERT_TRUE(auth_->Register(Req("ada@shop.test")).has_value());
  const std::string token = MailedToken();
  db_.Exec("UPDATE norvo_customers SET is_active = 0");
  ASSERT_TRUE(auth_->CompleteRegistration({.Token = token}).has_value());
  EXPECT_EQ(Column("is_active", "ada@shop.test"), "0");
  EXPECT_EQ(Column("email_verified", "ada@shop.test"), "1");
}

TEST_F(Accounts, VerificationTokenExpiryAndShape) {
  ASSERT_TRUE(auth_->Register(Req("ada@shop.test")).has_value());
  const std::string token = MailedToken();
  db_.Exec("UPDATE norvo_customers SET email_verification_expires = NOW(6) - INTERVAL 1 SECOND");
  // The refusal does not use the token up: the same one succeeds at the end of this test.
  EXPECT_TRUE(auth_->CompleteRegistration({.Token = token})
                  .error()
                  .SameAs(re::ErrVerificationTokenExpired));
  // An account with no expiry date accepts its token, so the refusals below can only come from the
  // token itself.
  db_.Exec("UPDATE norvo_customers SET email_verification_expires = NULL");
  // In turn: far too short, one character short, one too many, right length but not hexadecimal,
  // and the stored hash. The hash has the right shape, but it is hashed again before the
  // comparison and so does not match.
  for (std::string bad : {std::string("x"), token.substr(1), token + "0", std::string(64, 'G'),
                          authService::hashToken(token)}) {
    EXPECT_TRUE(
        auth_->CompleteRegistration({.Token = bad}).error().SameAs(re::ErrInvalidVerificationToken))
        << bad;
  }
  EXPECT_TRUE(auth_->CompleteRegistration({.Token = token}).has_value());
}

TEST_F(Accounts, PasswordResetFlow) {
  model::Customer c = Account("ada@shop.test");
  // Opened before the reset, to show further down that a reset ends existing sessions.
  auto session = auth_->issueSession(c);
  ASSERT_TRUE(auth_->RequestPasswordReset("ada@shop.test").has_value());
  const std::string token = MailedToken();
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(Column("password_reset_token", "ada@shop.test"), authService::hashToken(token));
  // The link lives one hour.
  EXPECT_EQ(
      Column("ROUND(TIMESTAMPDIFF(SECOND, NOW(6), password_reset_expires) / 60)", "ada@shop.test"),
      "60");
  // Within the hour: nothing new is issued or sent.
  ASSERT_TRUE(auth_->RequestPasswordReset("ada@shop.test").has_value());
  EXPECT_EQ(Column("password_reset_token", "ada@shop.test"), authService::hashToken(token));

  // A password that breaks the rule must not consume the token, which is still needed for the
  // successful reset below.
  EXPECT_TRUE(auth_->ResetPassword(token, "short").error().SameAs(re::ErrInvalidPassword));
  EXPECT_TRUE(auth_->ResetPassword(std::string(64, 'a'), "NewPassword1")
                  .error()
                  .SameAs(re::ErrInvalidResetToken));
  ASSERT_TRUE(auth_->ResetPassword(token, "NewPassword1").has_value());
  // The password is acceptable, so only the spent token can be the cause.
  EXPECT_TRUE(auth_->ResetPassword(token, "NewPassword2").error().SameAs(re::ErrInvalidResetToken));
  // The refresh token issued before the reset no longer works.
  EXPECT_TRUE(auth_->RefreshToken(session->RefreshToken).error().SameAs(re::ErrInvalidToken));
  EXPECT_TRUE(auth_->Login({.Email = "ada@shop.test", .Password = "Password123"})
                  .error()
                  .SameAs(re::ErrInvalidCredentials));
  EXPECT_TRUE(auth_->Login({.Email = "ada@shop.test", .Password = "NewPassword1"}).has_value());

  // After the hour, a new token replaces the old one; an expired one is refused.
  db_.Exec("UPDATE norvo_customers SET last_password_reset_request = NOW(6) - INTERVAL 61 MINUTE");
  // The last request now lies 61 minutes back, just past the one-hour wait.
  ASSERT_TRUE(auth_->RequestPasswordReset("ada@shop.test").has_value());
  const std::string second = MailedToken();
  ASSERT_EQ(second.size(), 64u);
  db_.Exec("UPDATE norvo_customers SET password_reset_expires = NOW(6) - INTERVAL 1 SECOND");
  EXPECT_TRUE(
      auth_->ResetPassword(second, "NewPassword3").error().SameAs(re::ErrResetTokenExpired));
  // Three requests were made, and the one within the hour sent nothing.
  EXPECT_EQ(Mails().size(), 2u);
}

// An unknown, an inactive, an unverified and a Google-linked address all get the same success as a
// real request, so the answer does not reveal which case applied.
TEST_F(Accounts, ResetRequestsThatSendNothing) {
  Account("off@shop.test");
  Account("new@shop.test");
  db_.Exec("UPDATE norvo_customers SET is_active = 0 WHERE email = 'off@shop.test'");
  db_.Exec("UPDATE norvo_customers SET email_verified = 0 WHERE email = 'new@shop.test'");
  Account("linked@shop.test");
  db_.Exec("UPDATE norvo_customers SET provider = 'google' WHERE email = 'linked@shop.test'");
  for (const char* email :
       {"nobody@shop.test", "off@shop.test", "new@shop.test", "linked@shop.test"}) {
    EXPECT_TRUE(auth_->RequestPasswordReset(email).has_value()) << email;
  }
  // Both NULL and the empty string count as no token.
  EXPECT_EQ(Count("norvo_customers WHERE password_reset_token IS NOT NULL AND "
                  "password_reset_token <> ''"),
            0);
  EXPECT_TRUE(Mails().empty());
}

TEST_F(Accounts, ConcurrentUsesOfOneTokenHaveOneWinner) {
  ASSERT_TRUE(auth_->Register(Req("ada@shop.test")).has_value());
  const std::string verification = MailedToken();
  // This ignored request must not start the one-hour wait either, or the request after
  // verification would send no mail.
  ASSERT_TRUE(auth_->RequestPasswordReset("ada@shop.test").has_value());  // unverified: nothing
  std::atomic<int> verified{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      if (auth_->CompleteRegistration({.Token = verification})) ++verified;
    });
  }
  for (auto& t : threads) t.join();
  // The vector is used again below, and joining a thread that has already been joined would throw.
  threads.clear();
  EXPECT_EQ(verified.load(), 1);
  // The seven losers must not have started a session.
  EXPECT_EQ(Count("norvo_refresh_tokens"), 1);

  // Two senders deliver in parallel: take the administrator's notification of the verification
  // before the reset mail is queued, so that the next mail is the reset one.
  MailedToken();
  ASSERT_TRUE(auth_->RequestPasswordReset("ada@shop.test").has_value());
  const std::string reset = MailedToken();
  ASSERT_EQ(reset.size(), 64u);
  std::atomic<int> reset_won{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      // Each thread brings its own valid password, so a loser can only fail on the token.
      if (auth_->ResetPassword(reset, "NewPassword" + std::to_string(i))) ++reset_won;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(reset_won.load(), 1);
}

TEST_F(Accounts, ConcurrentResetRequestsSendOneMail) {
  Account("ada@shop.test");
  std::vector<std::thread> threads;
  std::atomic<int> ready{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      // Each thread reports in and then spins until all eight are there, so that the requests
      // overlap as far as possible.
      ++ready;
      while (ready.load() < 8) std::this_thread::yield();
      EXPECT_TRUE(auth_->RequestPasswordReset("ada@shop.test").has_value());
    });
  }
  for (auto& t : threads) t.join();
  const auto mails = Mails();
  ASSERT_EQ(mails.size(), 1u);
  // The one mail carries the token that stayed valid.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(mails[0].data, m, std::regex("token=([0-9a-f]{64})")));
  EXPECT_EQ(Column("password_reset_token", "ada@shop.test"), authService::hashToken(m[1].str()));
}

// At most one new verification e-mail per account within the spacing, from however many client
// addresses: later requests send nothing and leave the link that went out working.
TEST_F(Accounts, VerificationResendsAreSpacedPerAccount) {
  // The cases below lie on both sides of this minute: 30 seconds sends nothing, 61 seconds sends
  // one mail.
  auth_cfg_.VerificationResendSpacing = std::chrono::minutes(1);
  Rebuild();
  // Gives an empty string when the mail has no token. The match refers into mail.data, so the
  // token is returned as a copy.
  auto token_in = [](const smtptest::Session& mail) {
    std::smatch m;
    return std::regex_search(mail.data, m, std::regex("token=([0-9a-f]{64})")) ? m[1].str()
                                                                                : std::string();
  };
  ASSERT_TRUE(auth_->Register(Req("ada@shop.test")).has_value());
  const auto first = Mails();
  ASSERT_EQ(first.size(), 1u);
  std::string link = token_in(first[0]);
  size_t seen = first.size();  // the stand-in keeps every mail it got
  // The age of a link follows from its expiry: with 61 seconds, it expires in 24 hours less 61
  // seconds and so counts as issued 61 seconds ago.
  auto issued_ago = [&](int seconds) {
    // The last link went out `seconds` ago: its 24-hour expiry is moved back by that much.
    db_.Exec("UPDATE norvo_customers SET email_verification_expires = NOW(6) + INTERVAL 24 HOUR - "
             "INTERVAL " + std::to_string(seconds) + " SECOND WHERE email = 'ada@shop.test'");
  };
  // Five overlapping requests for one account, each with a different client address, so a limit
  // per address could not explain a single mail. Returns all mails so far, not just the new ones.
  auto resend_from_five = [&] {
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    for (int i = 0; i < 5; ++i) {
      threads.emplace_back([&, i] {
        ++ready;
        while (ready.load() < 5) std::this_thread::yield();
        EXPECT_TRUE(auth_->ResendVerificationEmail("ada@shop.test", "198.51.100." +
                                                   std::to_string(i)).has_value());
      });
    }
    for (auto& t : threads) t.join();
    return Mails();
  };
  struct Case {
    std::string what;
    int issued_seconds_ago;  // -1: as the last link left it
    size_t mails;            // new ones
  };
  // The order matters, since each case starts from the state the previous one left: the last
  // relies on the resend made by the third.
  const Case cases[] = {
      {"right after registration", -1, 0},
      {"half a minute after", 30, 0},
      {"a minute after", 61, 1},
      {"right after that resend", -1, 0},
  };
  for (const Case& c : cases) {
    if (c.issued_seconds_ago >= 0) issued_ago(c.issued_seconds_ago);
    const auto mails = resend_from_five();
    // Mails accumulate, so the expected total is those already seen plus the new ones.
    ASSERT_EQ(mails.size(), seen + c.mails) << c.what;
    // Exactly one mail was added, so the last is the new one, and its link replaces the earlier
    // one.
    if (c.mails > 0) link = token_in(mails.back());
    seen = mails.size();
  }
  // The link of the one e-mail sent is the one that works.
  EXPECT_EQ(Column("email_verification_token", "ada@shop.test"), authService::hashToken(link));
  EXPECT_TRUE(auth_->CompleteRegistration({.Token = link}).has_value());
}

}  // namespace
}  // namespace auth_test
