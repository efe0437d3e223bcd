#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <thread>

#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/jwt/jwt.hpp"
#include "tests/app/service/authService/fixture.hpp"

namespace auth_test {
namespace {

namespace re = responseErrors;
using authService::AuthService;

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string Header(std::string_view alg) {
  return std::string(R"({"alg":")") + std::string(alg) + R"(","typ":"JWT"})";
}

class Tokens : public AuthFixture {};

TEST_F(Tokens, AccessTokenHasTheMembersInOrderAndValidates) {
  model::Customer c = Account("ada@shop.test");
  const int64_t before = Now();
  auto token = auth_->generateAccessToken(c);
  const int64_t after = Now();
  ASSERT_TRUE(token.has_value());
  const std::string head = token->substr(0, token->find('.'));
  EXPECT_EQ(*jwt::Base64UrlDecode(head), R"({"alg":"HS256","typ":"JWT"})");
  const size_t second = token->find('.', head.size() + 1);
  const std::string payload =
      *jwt::Base64UrlDecode(token->substr(head.size() + 1, second - head.size() - 1));
  auto want = [&](int64_t now) {
    return R"({"user_id":)" + std::to_string(c.ID) +
           R"(,"email":"ada@shop.test","username":"ada@shop.test",)"
           R"("customer_role":"user","first_name":"Ada","last_name":"Lovelace","exp":)" +
           std::to_string(now + 900) + R"(,"iat":)" + std::to_string(now) + "}";
  };
  EXPECT_TRUE(payload == want(before) || payload == want(after)) << payload;
  auto claims = auth_->ValidateToken(*token);
  ASSERT_TRUE(claims.has_value());
  EXPECT_EQ(claims->UserID, c.ID);
  EXPECT_EQ(claims->Username, "ada@shop.test");
}

TEST_F(Tokens, ValidationAcceptsTheHmacFamilyAndRefusesTheRest) {
  const int64_t now = Now();
  const std::string live = R"({"user_id":5,"exp":)" + std::to_string(now + 60) + "}";
  const std::string expired = R"({"user_id":5,"exp":)" + std::to_string(now - 60) + "}";
  const std::string this_second = R"({"user_id":5,"exp":)" + std::to_string(now) + "}";
  const std::string later = R"({"user_id":5,"nbf":)" + std::to_string(now + 60) + "}";
  const std::string body = jwt::Base64UrlEncode(live);
  struct Case {
    std::string name;
    std::string token;
    const errors::Error* want;  // null: accepted
  };
  const Case cases[] = {
      {"HS256", jwt::SignHMAC(jwt::Alg::kHS256, Header("HS256"), live, "test-secret"), nullptr},
      {"HS384", jwt::SignHMAC(jwt::Alg::kHS384, Header("HS384"), live, "test-secret"), nullptr},
      {"HS512", jwt::SignHMAC(jwt::Alg::kHS512, Header("HS512"), live, "test-secret"), nullptr},
      {"no exp", jwt::SignHS256(Header("HS256"), R"({"user_id":5})", "test-secret"), nullptr},
      {"none", jwt::Base64UrlEncode(Header("none")) + "." + body + ".", &re::ErrInvalidToken},
      {"RS256", jwt::SignHS256(Header("RS256"), live, "test-secret"), &re::ErrInvalidToken},
      {"unknown", jwt::SignHS256(Header("XY1"), live, "test-secret"), &re::ErrInvalidToken},
      {"other key", jwt::SignHS256(Header("HS256"), live, "other"), &re::ErrInvalidToken},
      {"expired", jwt::SignHS256(Header("HS256"), expired, "test-secret"), &re::ErrTokenExpired},
      {"expired, bad signature", jwt::SignHS256(Header("HS256"), expired, "other"),
       &re::ErrInvalidToken},
      {"exp is this second", jwt::SignHS256(Header("HS256"), this_second, "test-secret"),
       &re::ErrTokenExpired},
      {"nbf later", jwt::SignHS256(Header("HS256"), later, "test-secret"), &re::ErrInvalidToken},
      {"user_id text", jwt::SignHS256(Header("HS256"), R"({"user_id":"5"})", "test-secret"),
       &re::ErrInvalidToken},
      {"two segments", body + "." + body, &re::ErrInvalidToken},
      {"empty", "", &re::ErrInvalidToken},
  };
  for (const Case& c : cases) {
    auto claims = auth_->ValidateToken(c.token);
    if (c.want == nullptr) {
      ASSERT_TRUE(claims.has_value()) << c.name << ": " << claims.error().What();
      EXPECT_EQ(claims->UserID, 5u) << c.name;
    } else {
      ASSERT_FALSE(claims.has_value()) << c.name;
      EXPECT_TRUE(claims.error().SameAs(*c.want)) << c.name << ": " << claims.error().What();
    }
  }
}

TEST_F(Tokens, EmptySecretNeverSignsNorAccepts) {
  model::Customer c = Account("ada@shop.test");
  const std::string signed_before = *auth_->generateAccessToken(c);
  auto session = auth_->issueSession(c);
  ASSERT_TRUE(session.has_value());
  const int64_t rows = Count("norvo_refresh_tokens");

  auth_cfg_.JWTSecret = "";
  Rebuild();
  EXPECT_FALSE(auth_->generateAccessToken(c).has_value());
  EXPECT_TRUE(auth_->ValidateToken(signed_before).error().SameAs(re::ErrInvalidToken));
  EXPECT_TRUE(auth_->ValidateToken(jwt::SignHS256(Header("HS256"), "{}", ""))
                  .error()
                  .SameAs(re::ErrInvalidToken));
  auto login = auth_->Login({.Email = "ada@shop.test", .Password = "Password123"});
  ASSERT_FALSE(login.has_value());
  EXPECT_TRUE(errors::Is(login.error(), authService::ErrSecretNotSet));
  auto refreshed = auth_->RefreshToken(session->RefreshToken);
  ASSERT_FALSE(refreshed.has_value());
  EXPECT_TRUE(errors::Is(refreshed.error(), authService::ErrSecretNotSet));
  // Nothing consumed, nothing written.
  EXPECT_EQ(Count("norvo_refresh_tokens"), rows);
  EXPECT_EQ(auth_->GetUserByID(c.ID)->LastLoginAt, std::nullopt);
}

TEST_F(Tokens, RefreshRotatesStoresOnlyHashesAndRefusesReuse) {
  model::Customer c = Account("ada@shop.test");
  auto first = auth_->issueSession(c);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->RefreshToken.size(), 64u);
  EXPECT_EQ(first->Response.User.Username, "");
  EXPECT_EQ(first->Response.ExpiresIn, 900);
  EXPECT_EQ(Count("norvo_refresh_tokens WHERE token_hash = '" +
                  authService::hashToken(first->RefreshToken) + "'"),
            1);
  EXPECT_EQ(Count("norvo_refresh_tokens WHERE token_hash = '" + first->RefreshToken + "'"), 0);

  auto second = auth_->RefreshToken(first->RefreshToken);
  ASSERT_TRUE(second.has_value()) << second.error().What();
  EXPECT_NE(second->RefreshToken, first->RefreshToken);
  EXPECT_TRUE(auth_->RefreshToken(first->RefreshToken).error().SameAs(re::ErrInvalidToken));
  EXPECT_TRUE(auth_->RefreshToken(second->RefreshToken).has_value());
  EXPECT_EQ(Count("norvo_refresh_tokens"), 1);

  auth_->RevokeRefreshToken("");
  auth_->RevokeRefreshToken("unknown");
  EXPECT_EQ(Count("norvo_refresh_tokens"), 1);
}

TEST_F(Tokens, ExpiredAndInactiveRefreshTokens) {
  model::Customer c = Account("ada@shop.test");
  auto session = auth_->issueSession(c);
  db_.Exec("UPDATE norvo_refresh_tokens SET expires_at = NOW(6) - INTERVAL 1 SECOND");
  EXPECT_TRUE(auth_->RefreshToken(session->RefreshToken).error().SameAs(re::ErrTokenExpired));
  EXPECT_TRUE(auth_->RefreshToken(session->RefreshToken).error().SameAs(re::ErrInvalidToken));

  session = auth_->issueSession(c);
  db_.Exec("UPDATE norvo_customers SET is_active = 0");
  EXPECT_TRUE(auth_->RefreshToken(session->RefreshToken).error().SameAs(re::ErrUserInactive));
  db_.Exec("UPDATE norvo_customers SET is_active = 1, email_verified = 0");
  EXPECT_TRUE(auth_->RefreshToken(session->RefreshToken).error().SameAs(re::ErrEmailNotVerified));
  db_.Exec("UPDATE norvo_customers SET email_verified = 1");
  EXPECT_TRUE(auth_->RefreshToken(session->RefreshToken).has_value());

  session = auth_->issueSession(c);
  db_.Exec("UPDATE norvo_customers SET deleted_at = NOW(6)");
  EXPECT_TRUE(auth_->RefreshToken(session->RefreshToken).error().SameAs(re::ErrUserNotFound));
}

TEST_F(Tokens, ConcurrentExchangesOfOneTokenHaveOneWinner) {
  model::Customer c = Account("ada@shop.test");
  for (int round = 0; round < 5; ++round) {
    auto session = auth_->issueSession(c);
    ASSERT_TRUE(session.has_value());
    std::atomic<int> won{0}, refused{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&] {
        auto r = auth_->RefreshToken(session->RefreshToken);
        if (r) {
          ++won;
        } else if (r.error().SameAs(re::ErrInvalidToken)) {
          ++refused;
        }
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(won.load(), 1);
    EXPECT_EQ(refused.load(), 7);
  }
}

}  // namespace
}  // namespace auth_test
