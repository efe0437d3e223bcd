// Sessions on the real binary: a refresh token shown again, concurrent renewals, and the end of a
// session refusing its access tokens at once.

#include <atomic>
#include <thread>

#include "lib/jwt/jwt.hpp"
#include "tests/e2e/auth_fixture.hpp"

namespace e2e {
namespace {

class Sessions : public AuthService {
 protected:
  struct Signed {
    std::string access, refresh;
  };
  Signed SignIn(const std::string& email = "ada@shop.test",
                const std::string& password = "Password123") {
    auto r = Login(email, password);
    EXPECT_EQ(r.status, 200) << r.body;
    const SetCookies c = CookiesOf(r);
    return {c.Value("access_token"), c.Value("refresh_token")};
  }
  http_client::Reply Refresh(const std::string& refresh) {
    return Post("/refresh", "", {{"Cookie", "refresh_token=" + refresh}});
  }
  static Signed From(const http_client::Reply& r) {
    const SetCookies c = CookiesOf(r);
    return {c.Value("access_token"), c.Value("refresh_token")};
  }
  int MeStatus(const Signed& s) { return Me({{"Cookie", "access_token=" + s.access}}).status; }
  int64_t LiveSessions() { return Count("norvo_sessions WHERE ended_at IS NULL"); }
};

TEST_F(Sessions, ARotatedTokenShownAgain) {
  Start();
  Account("ada@shop.test");
  const Signed first = SignIn();
  auto renewed = Refresh(first.refresh);
  ASSERT_EQ(renewed.status, 200) << renewed.body;
  const Signed second = From(renewed);
  EXPECT_EQ(MeStatus(first), 200);  // same session, still live

  // Within the grace period: a renewal that lost a race. Refused, nothing ended, no cookie
  // touched, so the browser keeps the winner's.
  auto lost = Refresh(first.refresh);
  EXPECT_EQ(lost.status, 401);
  EXPECT_EQ(ErrorOf(lost), "error.err_token_renewed");
  EXPECT_TRUE(lost.All("Set-Cookie").empty());
  EXPECT_EQ(MeStatus(second), 200);

  // A hundred renewals of one live token at once: one wins, none ends the session.
  std::atomic<int> won{0}, renewed_elsewhere{0}, cookies{0};
  std::string winner;
  std::mutex mu;
  std::vector<std::thread> threads;
  for (int i = 0; i < 100; ++i) {
    threads.emplace_back([&] {
      auto r = Refresh(second.refresh);
      if (r.status == 200) {
        ++won;
        std::lock_guard lock(mu);
        winner = CookiesOf(r).Value("refresh_token");
      } else if (r.status == 401 && ErrorOf(r) == "error.err_token_renewed") {
        ++renewed_elsewhere;
        if (!r.All("Set-Cookie").empty()) ++cookies;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(won.load(), 1);
  EXPECT_EQ(renewed_elsewhere.load(), 99);
  EXPECT_EQ(cookies.load(), 0);
  EXPECT_EQ(LiveSessions(), 1);

  // After the grace period the old token is a copy someone else holds: the session ends, the
  // winner's token and every access token of it included, and the refusal clears the cookies.
  db_.Exec("UPDATE norvo_refresh_tokens SET spent_at = spent_at - INTERVAL 11 SECOND");
  auto stolen = Refresh(first.refresh);
  EXPECT_EQ(stolen.status, 401);
  EXPECT_EQ(CookiesOf(stolen).names,
            (std::vector<std::string>{"access_token", "refresh_token", "is_authenticated",
                                      "has_session"}));
  EXPECT_EQ(LiveSessions(), 0);
  EXPECT_EQ(Refresh(winner).status, 401);
  EXPECT_EQ(MeStatus(second), 401);

  const std::string sid =
      std::to_string(db_.Pool()->QueryRow("SELECT id FROM norvo_sessions")->operator[](0).Uint64());
  const std::string account = std::to_string(
      db_.Pool()->QueryRow("SELECT id FROM norvo_customers")->operator[](0).Uint64());
  ASSERT_TRUE(service_.process->WaitFor(proctest::Stream::kStderr,
                                        "account_id=" + account + " session_id=" + sid,
                                        std::chrono::seconds(5)))
      << Logs();
  const std::string logs = Logs();
  EXPECT_EQ(logs.find("used again"), logs.rfind("used again")) << logs;
  for (const std::string& token : {first.refresh, second.refresh, winner}) {
    EXPECT_EQ(logs.find(token), std::string::npos);
  }
}

TEST_F(Sessions, EndedSessionsRefuseTheirAccessTokensAtOnce) {
  Start();
  Account("ada@shop.test");
  const Signed a = SignIn(), b = SignIn();
  EXPECT_EQ(LiveSessions(), 2);

  // Sign-out ends its own session only.
  auto out = Post("/logout", "", {{"Cookie", "refresh_token=" + a.refresh}});
  ASSERT_EQ(out.status, 200);
  EXPECT_EQ(MeStatus(a), 401);
  EXPECT_EQ(MeStatus(b), 200);

  // A password reset ends every session.
  ASSERT_EQ(Post("/forgot-password", R"({"email":"ada@shop.test"})").status, 200);
  const std::string token = MailedToken();
  ASSERT_EQ(token.size(), 64u);
  ASSERT_EQ(
      Post("/reset-password", R"({"token":")" + token + R"(","password":"NewPassword9"})").status,
      200);
  EXPECT_EQ(MeStatus(b), 401);
  EXPECT_EQ(LiveSessions(), 0);

  // A token without a session, as issued before sessions existed, is refused though signed.
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const std::string old = jwt::SignHS256(R"({"alg":"HS256","typ":"JWT"})",
                                         R"({"user_id":1,"exp":)" + std::to_string(now + 600) +
                                             R"(,"iat":)" + std::to_string(now) + "}",
                                         secret_);
  auto refused = Me({{"Authorization", "Bearer " + old}});
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(ErrorOf(refused), "invalid or expired token");

  // A refresh token without a session (written by an instance of the version before, beside this
  // one during an upgrade) is exchanged into a session of its own, so the upgrade signs no one out.
  const Signed c = SignIn("ada@shop.test", "NewPassword9");
  db_.Exec("UPDATE norvo_refresh_tokens SET session_id = NULL");
  db_.Exec("DELETE FROM norvo_sessions");
  auto adopted = Post("/refresh", "",
                      {{"Cookie", "refresh_token=" + c.refresh}, {"User-Agent", "Upgraded/1.0"}});
  ASSERT_EQ(adopted.status, 200) << adopted.body;
  const Signed d = From(adopted);
  EXPECT_EQ(MeStatus(d), 200);
  EXPECT_EQ(LiveSessions(), 1);
  EXPECT_EQ(Count("norvo_sessions WHERE user_agent = 'Upgraded/1.0'"), 1);
  EXPECT_EQ(Count("norvo_refresh_tokens WHERE session_id IS NULL AND spent_at IS NULL"), 0);
  EXPECT_EQ(Refresh(c.refresh).status, 401);  // exchanged: spent like any other
}

TEST_F(Sessions, TheSessionList) {
  Start();
  Account("ada@shop.test");
  Account("bob@shop.test");
  auto first = Post("/login", R"({"email":"ada@shop.test","password":"Password123"})",
                    {{"Content-Type", "application/json"}, {"User-Agent", "Tablet/1.0"}});
  ASSERT_EQ(first.status, 200);
  const Signed tablet = From(first);
  const Signed laptop = SignIn();
  const Signed bob = SignIn("bob@shop.test");
  const Headers as_laptop = {{"Cookie", "access_token=" + laptop.access}};
  auto List = [&](const Headers& who) {
    auto r = Do("GET", "/api/v1/public/auth/sessions", who);
    EXPECT_EQ(r.status, 200) << r.body;
    return boost::json::parse(r.body).as_object();
  };

  boost::json::object listed = List(as_laptop);
  ASSERT_EQ(listed["count"].to_number<int64_t>(), 2);
  const auto& items = listed["items"].as_array();
  // Most recently refreshed first: the laptop's, the current one.
  EXPECT_TRUE(items[0].at("current").as_bool());
  EXPECT_FALSE(items[1].at("current").as_bool());
  EXPECT_EQ(items[1].at("user_agent").as_string(), "Tablet/1.0");
  EXPECT_EQ(items[1].at("client").as_string(), "127.0.0.1");
  for (const char* member : {"id", "created_at", "last_refreshed_at", "last_active_at"}) {
    EXPECT_TRUE(items[1].as_object().contains(member)) << member;
  }
  const uint64_t tablet_id = items[1].at("id").to_number<uint64_t>();
  const uint64_t bob_id = List({{"Cookie", "access_token=" + bob.access}})["items"]
                              .as_array()[0]
                              .at("id")
                              .to_number<uint64_t>();

  auto End = [&](uint64_t id, const std::string& type = "application/json") {
    Headers h = as_laptop;
    h.emplace_back("Content-Type", type);
    return Do("POST", "/api/v1/public/auth/sessions/end", h,
              R"({"id":)" + std::to_string(id) + "}");
  };
  // Another account's session, an unknown one and a form body end nothing.
  auto others = End(bob_id);
  EXPECT_EQ(others.status, 404);
  EXPECT_EQ(ErrorOf(others), "error.err_session_not_found");
  EXPECT_EQ(End(999999).status, 404);
  EXPECT_EQ(End(tablet_id, "application/x-www-form-urlencoded").status, 415);
  EXPECT_EQ(MeStatus(bob), 200);

  // Ending the tablet's session refuses its tokens only.
  auto ended = End(tablet_id);
  EXPECT_EQ(ended.status, 200);
  EXPECT_TRUE(ended.All("Set-Cookie").empty());
  EXPECT_EQ(MeStatus(tablet), 401);
  EXPECT_EQ(Refresh(tablet.refresh).status, 401);
  EXPECT_EQ(MeStatus(laptop), 200);
  EXPECT_EQ(End(tablet_id).status, 404);  // already ended

  // All but the current one, then everywhere.
  const Signed phone = SignIn();
  EXPECT_EQ(Do("POST", "/api/v1/public/auth/sessions/end-others", as_laptop).status, 200);
  EXPECT_EQ(MeStatus(phone), 401);
  EXPECT_EQ(MeStatus(laptop), 200);
  auto everywhere = Do("POST", "/api/v1/public/auth/sessions/end-all", as_laptop);
  EXPECT_EQ(everywhere.status, 200);
  EXPECT_EQ(CookiesOf(everywhere).names.size(), 4u);
  EXPECT_EQ(MeStatus(laptop), 401);
  EXPECT_EQ(MeStatus(bob), 200);
  EXPECT_EQ(Do("GET", "/api/v1/public/auth/sessions").status, 401);
}

}  // namespace
}  // namespace e2e
