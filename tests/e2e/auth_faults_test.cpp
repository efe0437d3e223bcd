// The faults mended in the account subsystem, and its behaviour around e-mail delivery and the
// production cookies, on the real binary.

#include <atomic>
#include <thread>

#include "lib/jwt/jwt.hpp"
#include "tests/e2e/auth_fixture.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Runs `n` copies of the call at once; returns the statuses.
template <class F>
std::vector<int> Together(int n, F call) {
  // Sized before the threads start, so each one writes only its own element and no lock is needed.
  std::vector<int> statuses(n);
  // Start gate: every thread adds itself and spins until the count reaches `n`, so the calls go
  // out together and not one by one as threads are created.
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i) {
    // `i` is captured by value because the loop goes on changing it; the rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < n) std::this_thread::yield();
      statuses[i] = call(i);
    });
  }
  // The statuses may be read only after every join; returning earlier would also destroy locals
  // the threads still use.
  for (auto& t : threads) t.join();
  return statuses;
}

int CountOf(const std::vector<int>& statuses, int status) {
  return static_cast<int>(std::count(statuses.begin(), statuses.end(), status));
}

const std::string kRegister =
    R"({"email":"ada@shop.test","password":"Password123","confirm_password":"Password123",)"
    R"("first_name":"Ada","last_name":"Lovelace"})";

TEST_F(AuthService, WithoutASecretNoSessionIsIssuedOrAccepted) {
  secret_ = "";
  Start();
  EXPECT_TRUE(
      service_.process->WaitFor(proctest::Stream::kStderr, "ERROR AUTH_JWT_SECRET is not set", 10s))
      << Logs();
  // Written straight to the database, so that a verified account exists although the service
  // cannot complete a sign-up here.
  Account("ada@shop.test");
  auto login = Login("ada@shop.test");
  EXPECT_EQ(login.status, 500);
  EXPECT_EQ(ErrorOf(login), "error.err_internal_server_error");
  EXPECT_TRUE(login.All("Set-Cookie").empty());
  // The login that failed must not have been recorded as a login either.
  EXPECT_EQ(Count("norvo_customers WHERE last_login_at IS NOT NULL"), 0);

  ASSERT_EQ(
      Post("/register", R"({"email":"b@shop.test","password":"Password123",)"
                        R"("confirm_password":"Password123","first_name":"B","last_name":"C"})")
          .status,
      201);
  const std::string token = MailedToken();
  EXPECT_EQ(Post("/complete-registration", R"({"token":")" + token + R"("})").status, 500);
  // The 500 must leave the account unverified with its token in place, so the mailed link can
  // still be used later.
  EXPECT_EQ(Count("norvo_customers WHERE email = 'b@shop.test' AND email_verified = 0 AND "
                  "email_verification_token <> ''"),
            1);

  db_.Exec("UPDATE norvo_customers SET email_verified = 1");
  // The row holds the SHA-256 of `raw`, so the cookie value `raw` below names a stored, unexpired
  // token. It is inserted by hand because the login above issued none.
  db_.Pool()->Exec(
      "INSERT INTO norvo_refresh_tokens (customer_id, token_hash, expires_at, created_at) SELECT "
      "id, SHA2('raw', 256), NOW(6) + INTERVAL 1 HOUR, NOW(6) FROM norvo_customers WHERE email = "
      "'ada@shop.test'");
  auto refresh = Post("/refresh", "", {{"Cookie", "refresh_token=raw"}});
  EXPECT_EQ(refresh.status, 500);
  // Nothing was consumed: the browser keeps the cookies for a later try.
  EXPECT_TRUE(refresh.All("Set-Cookie").empty());
  EXPECT_EQ(Count("norvo_refresh_tokens"), 1);
  EXPECT_EQ(Count("norvo_customers WHERE email_verification_token <> ''"), 1);

  const std::string unsigned_key =
      jwt::SignHS256(R"({"alg":"HS256","typ":"JWT"})", R"({"user_id":1})", "");
  auto me = Me({{"Authorization", "Bearer " + unsigned_key}});
  EXPECT_EQ(me.status, 401);
  EXPECT_EQ(ErrorOf(me), "invalid or expired token");
}

// Each one-time token is raced by many identical requests. Checking a token and consuming it must
// be one atomic step, otherwise two requests could both pass the check and both win.
TEST_F(AuthService, ConcurrentUsesOfOneTokenHaveOneWinner) {
  Start();
  ASSERT_EQ(Post("/register", kRegister).status, 201);
  const std::string verification = MailedToken();
  auto verified = Together(12, [&](int) {
    return Post("/complete-registration", R"({"token":")" + verification + R"("})").status;
  });
  // The two counts add up to the 12 calls, so any other status, such as a 500 from a database
  // conflict, fails the test too.
  EXPECT_EQ(CountOf(verified, 201), 1);
  EXPECT_EQ(CountOf(verified, 400), 11);

  const std::string refresh = CookiesOf(Login("ada@shop.test")).Value("refresh_token");
  auto refreshed = Together(12, [&](int) {
    return Post("/refresh", "", {{"Cookie", "refresh_token=" + refresh}}).status;
  });
  EXPECT_EQ(CountOf(refreshed, 200), 1);
  EXPECT_EQ(CountOf(refreshed, 401), 11);

  // Called only to move the mail counter on: the verification link was message 1, this is message
  // 2, and the reset link read below is message 3.
  MailedToken();  // the administrator's notification
  ASSERT_EQ(Post("/forgot-password", R"({"email":"ada@shop.test"})").status, 200);
  const std::string reset = MailedToken();
  ASSERT_EQ(reset.size(), 64u);
  // Each call asks for a different password, `NewPassword0` to `NewPassword7`, with the same
  // token.
  auto resets = Together(8, [&](int i) {
    return Post("/reset-password", R"({"token":")" + reset + R"(","password":"NewPassword)" +
                                       std::to_string(i) + R"("})")
        .status;
  });
  EXPECT_EQ(CountOf(resets, 200), 1);
  EXPECT_EQ(CountOf(resets, 400), 7);
}

TEST_F(AuthService, CompletingLeavesADeactivatedAccountDeactivated) {
  Start();
  ASSERT_EQ(Post("/register", kRegister).status, 201);
  const std::string token = MailedToken();
  // Deactivated after the link was mailed and before it is used, so completing meets an inactive
  // account.
  db_.Exec("UPDATE norvo_customers SET is_active = 0");
  auto completed = Post("/complete-registration", R"({"token":")" + token + R"("})");
  ASSERT_EQ(completed.status, 201);
  // Completing may set `email_verified` but must not touch `is_active`.
  EXPECT_EQ(Count("norvo_customers WHERE is_active = 0 AND email_verified = 1"), 1);
  // Completing still answers 201 with an access cookie; the inactive state shows when that cookie
  // is used, as a 403 and not a 401.
  auto me = Me({{"Cookie", "access_token=" + CookiesOf(completed).Value("access_token")}});
  EXPECT_EQ(me.status, 403);
  EXPECT_EQ(ErrorOf(me), "user account is inactive");
}

// The SMTP server accepts and never greets: registration answers at once all the same, and at
// shutdown the in-memory queue logs the message still in flight by its domain (the durable
// queue keeps it: see instances_test.cpp).
TEST_F(AuthService, RegistrationNeverWaitsOnSMTP) {
  smtptest::ServerOptions silent;
  silent.silent = true;
  // Turning the queue off selects the in-memory one, whose pending message is lost at exit and
  // therefore has to be logged.
  Start({{"EMAIL_QUEUE_ENABLED", "false"}}, silent);
  auto reply = Post("/register", kRegister);
  EXPECT_EQ(reply.status, 201) << reply.body;
  service_.process->Signal(SIGTERM);
  auto status = service_.process->Wait(30s);
  ASSERT_TRUE(status.has_value());
  // An undelivered message does not turn a clean shutdown into a failing exit code.
  EXPECT_EQ(status->code, 0);
  const std::string logs = Logs();
  EXPECT_NE(logs.find("ERROR email not delivered before shutdown domain=shop.test"),
            std::string::npos)
      << logs;
  // The log names the domain only; the full address must not appear in either output stream.
  EXPECT_EQ(logs.find("ada@shop.test"), std::string::npos) << logs;
}

TEST_F(AuthService, ProductionCookiesAreSecure) {
  Start({{"APP_ENVIRONMENT", "production"}});
  Account("ada@shop.test");
  auto login = Login("ada@shop.test");
  ASSERT_EQ(login.status, 200);
  SetCookies cookies = CookiesOf(login);
  ASSERT_EQ(cookies.names.size(), 4u);
  EXPECT_TRUE(cookies.lines["has_session"].ends_with("; Path=/; Secure; SameSite=Lax"));
  EXPECT_TRUE(cookies.lines["access_token"].ends_with("; Path=/; HttpOnly; Secure; SameSite=Lax"));
  EXPECT_TRUE(cookies.lines["refresh_token"].ends_with("; Path=/; HttpOnly; Secure; SameSite=Lax"));
  EXPECT_TRUE(cookies.lines["is_authenticated"].ends_with("; Path=/; Secure; SameSite=Lax"));
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// A table the service reads, made unreachable for a moment: every statement on it fails as a
// database failure does, while the rest of the database answers.
class Away {
 public:
  Away(testdb::TestDatabase& db, std::string table) : db_(db), table_(std::move(table)) {
    db_.Exec("RENAME TABLE `" + table_ + "` TO `" + table_ + "_away`");
  }
  ~Away() { db_.Exec("RENAME TABLE `" + table_ + "_away` TO `" + table_ + "`"); }

 private:
  testdb::TestDatabase& db_;
  std::string table_;
};

void ExpectUnavailable(const http_client::Reply& reply) {
  EXPECT_EQ(reply.status, 503) << reply.body;
  EXPECT_EQ(ErrorOf(reply), "error.err_service_unavailable");
  EXPECT_EQ(reply.Header("Retry-After"), "5");
}

TEST_F(AuthService, ADatabaseFailureIsNeitherASignOutNorASuccess) {
  Start();
  Account("ada@shop.test");
  const SetCookies signed_in = CookiesOf(Login("ada@shop.test"));
  const Headers access = {{"Cookie", "access_token=" + signed_in.Value("access_token")}};
  const Headers refresh = {{"Cookie", "refresh_token=" + signed_in.Value("refresh_token")}};
  {
    Away sessions(db_, "norvo_sessions");
    // The authentication step could not check the session: not a 401, which signs out.
    ExpectUnavailable(Me(access));
    // The session's end was not stored: it is still live, so the cookies stay.
    auto out = Post("/logout", "", refresh);
    ExpectUnavailable(out);
    EXPECT_TRUE(out.All("Set-Cookie").empty());
  }
  EXPECT_EQ(Me(access).status, 200);
  EXPECT_EQ(Count("norvo_sessions WHERE ended_at IS NULL"), 1);
  {
    Away counters(db_, "norvo_auth_throttle");
    // The request count was not made: the same reply for a known and an unknown address.
    for (const char* address : {"ada@shop.test", "nobody@shop.test"}) {
      SCOPED_TRACE(address);
      for (const char* route : {"/forgot-password", "/resend-verification"}) {
        ExpectUnavailable(Post(route, std::string(R"({"email":")") + address + R"("})"));
      }
    }
    ExpectUnavailable(Post("/register", kRegister));
  }
  {
    Away customers(db_, "norvo_customers");
    ExpectUnavailable(Post("/register", kRegister));
  }
  EXPECT_EQ(Count("norvo_customers WHERE email = 'ada@shop.test'"), 1);
  EXPECT_EQ(Count("norvo_email_queue"), 0);
  auto out = Post("/logout", "", refresh);
  EXPECT_EQ(out.status, 200);
  EXPECT_EQ(CookiesOf(out).names.size(), 4u);
  EXPECT_EQ(Me(access).status, 401);
}

}  // namespace
}  // namespace e2e
