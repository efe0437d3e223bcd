// The limits on guessing at the account endpoints, on the real binary. The service trusts
// 127.0.0.1 as a proxy, so each request names its client address in X-Forwarded-For.

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "tests/e2e/auth_fixture.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

class Throttling : public AuthService {
 protected:
  // Small limits, with the others raised as for every test; `extra` wins.
  void StartLimited(Env extra = {}) {
    Env env = {{"SERVER_TRUSTED_PROXIES", "127.0.0.1"}, {"AUTH_THROTTLE_PAIR_LIMIT", "5"},
               {"AUTH_THROTTLE_ADDRESS_LIMIT", "12"},   {"AUTH_THROTTLE_CLIENT_FAILURES", "8"},
               {"AUTH_THROTTLE_CLIENT_REQUESTS", "3"},  {"AUTH_THROTTLE_DELAY", "10ms"}};
    Override(env, std::move(extra));
    Start(env);
  }

  static Headers From(const std::string& client) {
    return {{"Content-Type", "application/json"}, {"X-Forwarded-For", client}};
  }
  http_client::Reply LoginFrom(const std::string& client, const std::string& email,
                               const std::string& password = "Password123") {
    return Post("/login", R"({"email":")" + email + R"(","password":")" + password + R"("})",
                From(client));
  }

  // A 429 with its message and a Retry-After of whole seconds.
  static void ExpectThrottled(const http_client::Reply& reply, const std::string& what) {
    EXPECT_EQ(reply.status, 429) << what << ": " << reply.body;
    EXPECT_EQ(ErrorOf(reply), "error.err_too_many_requests") << what;
    const std::string retry(reply.Header("Retry-After"));
    EXPECT_FALSE(retry.empty()) << what;
    EXPECT_EQ(retry.find_first_not_of("0123456789"), std::string::npos) << what << ": " << retry;
  }
};

TEST_F(Throttling, PairIsBlockedAfterFiveFailuresKnownOrNot) {
  // A block far longer than the test however slow the machine; its end is brought forward below.
  StartLimited({{"AUTH_THROTTLE_PAIR_BLOCK", "1h"}, {"AUTH_THROTTLE_CLIENT_FAILURES", "100"}});
  Account("ada@shop.test");
  for (const std::string email : {"ada@shop.test", "nobody@shop.test"}) {
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(LoginFrom("198.51.100.1", email, "wrong").status, 401) << email << " " << i;
    }
    ExpectThrottled(LoginFrom("198.51.100.1", email, "wrong"), email + ", sixth");
    // Also with the right password: the answer must not tell whether it was right.
    ExpectThrottled(LoginFrom("198.51.100.1", email), email + ", right password");
  }
  // Spelled as the account table compares it, it is the same address.
  ExpectThrottled(LoginFrom("198.51.100.1", "ADA@Shop.test "), "another spelling");
  // The owner from elsewhere is not affected.
  EXPECT_EQ(LoginFrom("203.0.113.9", "ada@shop.test").status, 200);
  // Two pairs, two addresses, two clients: keys only, no address in the clear.
  EXPECT_EQ(Count("norvo_auth_throttle"), 6);
  EXPECT_EQ(Count("norvo_auth_throttle WHERE counter NOT REGEXP '^[0-9a-f]{64}$'"), 0);
  // After the block, the right password signs in and clears the pair's count.
  db_.Exec("UPDATE norvo_auth_throttle SET blocked_until = blocked_until - INTERVAL 2 HOUR");
  EXPECT_EQ(LoginFrom("198.51.100.1", "ada@shop.test").status, 200);
  EXPECT_EQ(LoginFrom("198.51.100.1", "ada@shop.test", "wrong").status, 401);
}

TEST_F(Throttling, GuessesSentAtOnceGetNoMoreThanTheLimit) {
  const uint16_t metrics_port = proctest::FreePort().value();
  // Only the pair's limit: with the address's too, a guess counted fifth by the pair could be
  // refused by the address, and fewer than five would get through.
  StartLimited({{"AUTH_THROTTLE_CLIENT_FAILURES", "100"},
                {"AUTH_THROTTLE_ADDRESS_LIMIT", "100"},
                {"METRICS_PORT", std::to_string(metrics_port)}});
  Account("ada@shop.test");
  std::atomic<int> refused{0}, wrong{0}, ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 20; ++i) {
    threads.emplace_back([&] {
      ++ready;
      while (ready.load() < 20) std::this_thread::yield();
      const int status = LoginFrom("198.51.100.1", "ada@shop.test", "wrong").status;
      if (status == 429) ++refused;
      if (status == 401) ++wrong;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 5);
  EXPECT_EQ(refused.load(), 15);
  ASSERT_TRUE(proctest::WaitForPort(metrics_port, 20s));
  const auto scrape = http_client::Client(metrics_port).Do("GET", "/metrics");
  ASSERT_TRUE(scrape.has_value());
  EXPECT_NE(scrape->body.find("\nnorvo_throttle_refusals_total 15\n"), std::string::npos)
      << scrape->body;
}

TEST_F(Throttling, AttackOverManyAddressesSparesTheOwnersOwn) {
  StartLimited();
  Account("ada@shop.test");
  ASSERT_EQ(LoginFrom("198.51.100.1", "ada@shop.test").status, 200);  // the owner's address
  // Twelve failures, each from an address of its own.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(LoginFrom("203.0.113." + std::to_string(i), "ada@shop.test", "x").status, 401);
    EXPECT_EQ(LoginFrom("2001:db8:" + std::to_string(i) + "::1", "ada@shop.test", "x").status, 401);
  }
  // Refused attempts during the block are not counted and do not move its end.
  const auto counters = [&] {
    auto row = db_.Pool()->QueryRow(
        "SELECT GROUP_CONCAT(counter, ' ', hits, ' ', COALESCE(blocked_until, '-') ORDER BY "
        "counter) FROM norvo_auth_throttle");
    return row ? (*row)[0].Text() : "(failed)";
  };
  const std::string blocked = counters();
  for (int i = 0; i < 3; ++i) {
    ExpectThrottled(LoginFrom("203.0.113.200", "ada@shop.test", "x"), "during the block");
  }
  ExpectThrottled(LoginFrom("203.0.113.200", "ada@shop.test"), "a new address");
  EXPECT_EQ(counters(), blocked);
  EXPECT_EQ(LoginFrom("198.51.100.1", "ada@shop.test").status, 200);
  EXPECT_EQ(LoginFrom("203.0.113.200", "bob@shop.test", "x").status, 401) << "another address";

  // A completed password reset lifts the block.
  ASSERT_EQ(Post("/forgot-password", R"({"email":"ada@shop.test"})", From("198.51.100.1")).status,
            200);
  const std::string token = MailedToken();
  ASSERT_EQ(token.size(), 64u);
  ASSERT_EQ(Post("/reset-password", R"({"token":")" + token + R"(","password":"NewPassword9"})",
                 From("198.51.100.1"))
                .status,
            200);
  EXPECT_EQ(LoginFrom("203.0.113.200", "ada@shop.test", "NewPassword9").status, 200);
}

TEST_F(Throttling, FailuresOverManyAccountsBlockTheClientAddress) {
  StartLimited();
  Account("ada@shop.test");
  const auto login = LoginFrom("198.51.100.1", "ada@shop.test");
  ASSERT_EQ(login.status, 200);
  const std::string refresh = CookiesOf(login).Value("refresh_token");
  // IPv6 addresses count by their /64: each failure comes from another address of it.
  for (int i = 0; i < 8; ++i) {
    const std::string from = "2001:db8:7::" + std::to_string(i + 1);
    EXPECT_EQ(LoginFrom(from, "user" + std::to_string(i) + "@shop.test", "x").status, 401);
  }
  const std::string attacker = "2001:db8:7::ffff";
  ExpectThrottled(LoginFrom(attacker, "ada@shop.test"), "sign-in");
  // The other guarded routes refuse that address too, before looking at what they got.
  ExpectThrottled(Post("/reset-password",
                       R"({"token":")" + std::string(64, 'a') + R"(","password":"NewPassword9"})",
                       From(attacker)),
                  "reset");
  ExpectThrottled(Post("/complete-registration", R"({"token":")" + std::string(64, 'a') + R"("})",
                       From(attacker)),
                  "completion");
  // A valid renewal is never refused by the block.
  Headers refresh_from = From(attacker);
  refresh_from.emplace_back("Cookie", "refresh_token=" + refresh);
  EXPECT_EQ(Post("/refresh", "", refresh_from).status, 200);
  EXPECT_EQ(LoginFrom("2001:db8:8::1", "ada@shop.test").status, 200);
}

// Refused refresh tokens count on a counter of their own, which holds back only refused tokens:
// a valid renewal and a sign-in from the same address pass, and the client's block of failed
// sign-ins, resets and completions never stops a valid renewal either.
TEST_F(Throttling, RefreshFailuresBlockOnlyRefusedTokens) {
  StartLimited({{"AUTH_THROTTLE_CLIENT_FAILURES", "3"}, {"AUTH_THROTTLE_REFRESH_FAILURES", "3"}});
  Account("ada@shop.test");
  auto reply = LoginFrom("198.51.100.1", "ada@shop.test");
  ASSERT_EQ(reply.status, 200);
  auto renew = [&](const std::string& client) {
    Headers h = From(client);
    h.emplace_back("Cookie", "refresh_token=" + CookiesOf(reply).Value("refresh_token"));
    auto renewed = Post("/refresh", "", h);
    if (renewed.status == 200) reply = renewed;
    return renewed;
  };
  // An office behind one address renews its sessions as often as it likes.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(renew("198.51.100.1").status, 200) << i;
  auto guess = [&](const std::string& client) {
    Headers h = From(client);
    h.emplace_back("Cookie", "refresh_token=" + std::string(64, 'c'));
    return Post("/refresh", "", h);
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(guess("198.51.100.1").status, 401) << i;
  const auto fourth = guess("198.51.100.1");
  ExpectThrottled(fourth, "a fourth refused token");
  EXPECT_TRUE(fourth.All("Set-Cookie").empty()) << "nothing was consumed";

  struct Case {
    std::string what;
    std::function<http_client::Reply()> send;
    int status;
  };
  const std::string bad_token = R"({"token":")" + std::string(64, 'b') + R"(",)";
  const std::vector<Case> cases = {
      {"valid renewal", [&] { return renew("198.51.100.1"); }, 200},
      {"sign-in", [&] { return LoginFrom("198.51.100.1", "ada@shop.test"); }, 200},
      {"reset with a refused token",
       [&] {
         return Post("/reset-password", bad_token + R"("password":"NewPassword9"})",
                     From("198.51.100.1"));
       },
       400},
      {"completion with a refused token",
       [&] { return Post("/complete-registration", bad_token + "\"x\":1}", From("198.51.100.1")); },
       400},
      {"a third failure blocks the client",
       [&] { return LoginFrom("198.51.100.1", "ada@shop.test", "wrong"); }, 401},
      {"sign-in of the blocked client", [&] { return LoginFrom("198.51.100.1", "ada@shop.test"); },
       429},
      {"valid renewal from the blocked client", [&] { return renew("198.51.100.1"); }, 200},
      {"refused token from the blocked client", [&] { return guess("198.51.100.1"); }, 429},
  };
  for (const Case& c : cases) EXPECT_EQ(c.send().status, c.status) << c.what;
}

TEST_F(Throttling, RegistrationResetAndVerificationMailsPerClientAddress) {
  StartLimited();
  Account("ada@shop.test");
  const std::string reg =
      R"({"email":"ada@shop.test","password":"Password123","confirm_password":"Password123",)"
      R"("first_name":"Ada","last_name":"L"})";
  // A sign-up form must say the address is taken; the limit keeps that from being a fast oracle.
  EXPECT_EQ(Post("/register", reg, From("198.51.100.1")).status, 409);
  EXPECT_EQ(Post("/forgot-password", R"({"email":"x@shop.test"})", From("198.51.100.1")).status,
            200);
  EXPECT_EQ(
      Post("/resend-verification", R"({"email":"y@shop.test"})", From("198.51.100.1")).status,
      200);
  ExpectThrottled(Post("/register", reg, From("198.51.100.1")), "register");
  ExpectThrottled(Post("/forgot-password", R"({"email":"ada@shop.test"})", From("198.51.100.1")),
                  "forgot-password");
  ExpectThrottled(
      Post("/resend-verification", R"({"email":"ada@shop.test"})", From("198.51.100.1")),
      "resend-verification");
  EXPECT_EQ(Post("/register", reg, From("198.51.100.2")).status, 409);
}

TEST_F(Throttling, ForwardedAddressesCountOnlyFromTrustedProxies) {
  StartLimited({{"SERVER_TRUSTED_PROXIES", "10.0.0.0/8"}});
  Account("ada@shop.test");
  // The peer, 127.0.0.1, is no trusted proxy: every header is ignored, all are one client.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(LoginFrom("203.0.113." + std::to_string(i), "ada@shop.test", "x").status, 401);
  }
  ExpectThrottled(LoginFrom("203.0.113.99", "ada@shop.test"), "spoofed header");
  EXPECT_TRUE(RequestLogged("] 127.0.0.1 429 - ")) << "the log shows the peer\n" << Logs();
}

}  // namespace
}  // namespace e2e
