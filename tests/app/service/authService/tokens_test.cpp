/*
 * Exercises the life of access and refresh tokens against a real AuthService and its database.
 * Each test makes an account, opens sessions with issueSession, and then exchanges, revokes or
 * ages the tokens, checking both the returned error and the rows left behind. The session id that
 * ties the two kinds of token together is read back from the access token through ValidateToken.
 * Time is moved by SQL updates on the stored timestamps instead of by sleeping, so the limits set
 * in the fixture (900 s access, 3600 s refresh, 10 s reuse grace) decide the numbers used here.
 */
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

// Whole seconds since the Unix epoch, the unit of the exp, iat and nbf claims.
int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Writes the header by hand so that a test can name an algorithm other than the one it signs with,
// as in Header("RS256") passed to SignHS256.
std::string Header(std::string_view alg) {
  return std::string(R"({"alg":")") + std::string(alg) + R"(","typ":"JWT"})";
}

// gtest constructs a new fixture for each test, so every test begins with its own database and the
// absolute row counts below hold.
class Tokens : public AuthFixture {};

// Compares the payload as text, so a changed member order or an added space fails as well as a
// wrong value. No session 7 was ever issued, yet the token validates: ValidateToken does not ask
// for a session row.
TEST_F(Tokens, AccessTokenHasTheMembersInOrderAndValidates) {
  model::Customer c = Account("ada@shop.test");
  // The clock is read on both sides of the signing because a second may tick over in between; the
  // token must then match one reading or the other.
  const int64_t before = Now();
  auto token = auth_->generateAccessToken(c, 7);
  const int64_t after = Now();
  ASSERT_TRUE(token.has_value());
  const std::string head = token->substr(0, token->find('.'));
  EXPECT_EQ(*jwt::Base64UrlDecode(head), R"({"alg":"HS256","typ":"JWT"})");
  // head.size() is the index of the first dot, so the search starts one past it, and the payload's
  // length is second - head.size() - 1.
  const size_t second = token->find('.', head.size() + 1);
  const std::string payload =
      *jwt::Base64UrlDecode(token->substr(head.size() + 1, second - head.size() - 1));
  auto want = [&](int64_t now) {
    // The 900 is the fixture's JWTExpiration, so exp minus iat must equal it.
    return R"({"user_id":)" + std::to_string(c.ID) +
           R"(,"email":"ada@shop.test","username":"ada@shop.test",)"
           R"("customer_role":"user","first_name":"Ada","last_name":"Lovelace","exp":)" +
           std::to_string(now + 900) + R"(,"iat":)" + std::to_string(now) + R"(,"sid":7})";
  };
  EXPECT_TRUE(payload == want(before) || payload == want(after)) << payload;
  auto claims = auth_->ValidateToken(*token);
  ASSERT_TRUE(claims.has_value());
  EXPECT_EQ(claims->UserID, c.ID);
  EXPECT_EQ(claims->Username, "ada@shop.test");
  EXPECT_EQ(claims->SessionID, 7u);
}

// Runs hand-made tokens through ValidateToken. The accepted rows show what may vary (hash size, a
// missing exp), and the refused ones mostly differ from them in a single point.
TEST_F(Tokens, ValidationAcceptsTheHmacFamilyAndRefusesTheRest) {
  const int64_t now = Now();
  const std::string live = R"({"user_id":5,"sid":3,"exp":)" + std::to_string(now + 60) + "}";
  const std::string expired = R"({"user_id":5,"sid":3,"exp":)" + std::to_string(now - 60) + "}";
  // Expiry is exclusive: a token whose exp equals the current second already counts as expired.
  const std::string this_second = R"({"user_id":5,"sid":3,"exp":)" + std::to_string(now) + "}";
  const std::string later = R"({"user_id":5,"sid":3,"nbf":)" + std::to_string(now + 60) + "}";
  // Puts the given text, its trailing comma included, between user_id and exp. with(R"("sid":0,)")
  // yields {"user_id":5,"sid":0,"exp":...}, and an empty argument leaves the member out.
  const auto with = [&](std::string_view sid) {
    return jwt::SignHS256(
        Header("HS256"),
        R"({"user_id":5,)" + std::string(sid) + R"("exp":)" + std::to_string(now + 60) + "}",
        "test-secret");
  };
  const std::string body = jwt::Base64UrlEncode(live);
  struct Case {
    std::string name;
    std::string token;
    const errors::Error* want;  // null: accepted
  };
  // The RS256 and unknown rows are correctly signed with the service's own secret, so the header's
  // alg alone must get them refused. The row that is both expired and wrongly signed expects
  // ErrInvalidToken, which means a bad signature outranks expiry and a forged token never learns
  // that it is merely old.
  const Case cases[] = {
      {"HS256", jwt::SignHMAC(jwt::Alg::kHS256, Header("HS256"), live, "test-secret"), nullptr},
      {"HS384", jwt::SignHMAC(jwt::Alg::kHS384, Header("HS384"), live, "test-secret"), nullptr},
      {"HS512", jwt::SignHMAC(jwt::Alg::kHS512, Header("HS512"), live, "test-secret"), nullptr},
      {"no exp", jwt::SignHS256(Header("HS256"), R"({"user_id":5,"sid":3})", "test-secret"),
       nullptr},
      // Tokens from before sessions carry no sid; a sid must name a session.
      {"no sid", with(""), &re::ErrInvalidToken},
      {"sid 0", with(R"("sid":0,)"), &re::ErrInvalidToken},
      {"sid negative", with(R"("sid":-3,)"), &re::ErrInvalidToken},
      {"sid text", with(R"("sid":"3",)"), &re::ErrInvalidToken},
      {"sid fraction", with(R"("sid":3.5,)"), &re::ErrInvalidToken},
      {"sid null", with(R"("sid":null,)"), &re::ErrInvalidToken},
      // Dates the JSON reader cannot hold as numbers (0 times an infinite power, which it makes
      // not a number; an infinite one) are refused, never converted.
      {"exp not a number", with(R"("sid":3,"iat":-0e310,)"), &re::ErrInvalidToken},
      {"exp infinite", with(R"("sid":3,"nbf":1e400,)"), &re::ErrInvalidToken},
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
      // ASSERT stops the test here because the next line dereferences the claims.
      ASSERT_TRUE(claims.has_value()) << c.name << ": " << claims.error().What();
      EXPECT_EQ(claims->UserID, 5u) << c.name;
    } else {
      ASSERT_FALSE(claims.has_value()) << c.name;
      EXPECT_TRUE(claims.error().SameAs(*c.want)) << c.name << ": " << claims.error().What();
    }
  }
}

// Takes a snapshot under a working secret, then empties the secret and checks that each entry
// point fails without leaving a trace in the database.
TEST_F(Tokens, EmptySecretNeverSignsNorAccepts) {
  model::Customer c = Account("ada@shop.test");
  // Signed while the secret is still set, to show later that a token that was once good is refused
  // too.
  const std::string signed_before = *auth_->generateAccessToken(c, 1);
  auto session = auth_->issueSession(c);
  ASSERT_TRUE(session.has_value());
  const int64_t rows = Count("norvo_refresh_tokens");
  // Read after issueSession, which sets the sign-in time, so that the failed login below can be
  // shown not to move it.
  const auto signed_in = auth_->GetUserByID(c.ID)->LastLoginAt;

  // The service gets its configuration when it is built, so the change needs Rebuild(). The
  // database stays the same, and with it the account, the session and the tokens.
  auth_cfg_.JWTSecret = "";
  Rebuild();
  EXPECT_FALSE(auth_->generateAccessToken(c, 1).has_value());
  EXPECT_TRUE(auth_->ValidateToken(signed_before).error().SameAs(re::ErrInvalidToken));
  // Here the signing key equals the service's empty secret, so the signature alone would not give
  // the token away.
  EXPECT_TRUE(auth_->ValidateToken(jwt::SignHS256(Header("HS256"), "{}", ""))
                  .error()
                  .SameAs(re::ErrInvalidToken));
  // The password is the right one, which leaves the missing secret as the reason for the failure.
  auto login = auth_->Login({.Email = "ada@shop.test", .Password = "Password123"});
  ASSERT_FALSE(login.has_value());
  EXPECT_TRUE(errors::Is(login.error(), authService::ErrSecretNotSet));
  // The exchange has to fail before it spends the old token or stores a new one; the counts below
  // would show either a new row or a new session.
  auto refreshed = auth_->RefreshToken(session->RefreshToken);
  ASSERT_FALSE(refreshed.has_value());
  EXPECT_TRUE(errors::Is(refreshed.error(), authService::ErrSecretNotSet));
  // Nothing consumed, nothing written.
  EXPECT_EQ(Count("norvo_refresh_tokens"), rows);
  // The one session is the one issued above; the refused login must not have opened a second.
  EXPECT_EQ(Count("norvo_sessions"), 1);
  EXPECT_EQ(auth_->GetUserByID(c.ID)->LastLoginAt, signed_in);
}

// The last sign-in is the newest session's start; the last activity is written by the
// authentication step's read once it is a minute old, and not again within the minute.
TEST_F(Tokens, SessionsCarryTheSignInAndTheLastActivity) {
  model::Customer c = Account("ada@shop.test");
  auto s = auth_->issueSession(c);
  ASSERT_TRUE(s.has_value());
  const uint64_t sid = auth_->ValidateToken(s->Response.AccessToken)->SessionID;
  const std::string id = std::to_string(sid);
  auto pool = db_.Pool();
  // Returns whether the sign-in equals the session's start, whether the last activity still equals
  // that start, and the age of the last activity in seconds. All three are worked out by the
  // database, so its clock is the only one involved.
  auto times = [&] {
    auto row = pool->QueryRow(
        "SELECT s.created_at = c.last_login_at, s.last_active_at = s.created_at, "
        "TIMESTAMPDIFF(SECOND, s.last_active_at, NOW(6)) FROM norvo_sessions s JOIN "
        "norvo_customers c ON c.id = s.customer_id WHERE s.id = " + id);
    return std::tuple{(*row)[0].Bool(), (*row)[1].Bool(), (*row)[2].Int64()};
  };
  EXPECT_EQ(std::get<0>(times()), true) << "the sign-in is the session's start";
  // A read within the first minute must not write. NOW(6) has microseconds, so a rewrite would
  // break the equality checked next.
  ASSERT_TRUE(auth_->GetUserForSession(c.ID, sid)->Live);
  EXPECT_EQ(std::get<1>(times()), true) << "written again within the minute";

  // Thirty seconds is under the one-minute limit. Had the read written, the age would drop to
  // about 0, so an age of at least 30 proves that it did not.
  ASSERT_TRUE(pool->Exec("UPDATE norvo_sessions SET last_active_at = NOW(6) - INTERVAL 30 SECOND "
                         "WHERE id = " + id));
  auto found = auth_->GetUserForSession(c.ID, sid);
  EXPECT_FALSE(found->ActivityDue);
  EXPECT_GE(std::get<2>(times()), 30);

  // Five minutes is past the limit, so this read writes, and the age falls from 300 to about 0,
  // below the 30 checked for.
  ASSERT_TRUE(pool->Exec("UPDATE norvo_sessions SET last_active_at = NOW(6) - INTERVAL 5 MINUTE "
                         "WHERE id = " + id));
  found = auth_->GetUserForSession(c.ID, sid);
  // The flag tells what the read found; the row itself has already been brought up to date when
  // times() looks at it.
  EXPECT_TRUE(found->ActivityDue);
  EXPECT_LT(std::get<2>(times()), 30);
  auto listed = auth_->ListSessions(c.ID);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_GT(listed->front().LastActiveAt, listed->front().CreatedAt);
  // An ended session is never written.
  ASSERT_TRUE(pool->Exec("UPDATE norvo_sessions SET last_active_at = NOW(6) - INTERVAL 5 MINUTE, "
                         "ended_at = NOW(6) WHERE id = " + id));
  // The activity is old enough to be due, but the end of the session takes precedence, and the age
  // stays at 300 or more.
  found = auth_->GetUserForSession(c.ID, sid);
  EXPECT_FALSE(found->Live || found->ActivityDue);
  EXPECT_GE(std::get<2>(times()), 300);
}

// Follows one session through two renewals, first to second to third, and counts the rows each
// step leaves.
TEST_F(Tokens, RefreshRotatesStoresOnlyHashesAndRefusesReuse) {
  model::Customer c = Account("ada@shop.test");
  auto first = auth_->issueSession(c);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->RefreshToken.size(), 64u);
  // The response leaves the username empty, although the access token's username claim holds the
  // e-mail address.
  EXPECT_EQ(first->Response.User.Username, "");
  EXPECT_EQ(first->Response.ExpiresIn, 900);
  // The row is found by the token's hash and, in the check after it, not by the token itself, so
  // the column never holds the usable value.
  EXPECT_EQ(Count("norvo_refresh_tokens WHERE token_hash = '" +
                  authService::hashToken(first->RefreshToken) + "'"),
            1);
  EXPECT_EQ(Count("norvo_refresh_tokens WHERE token_hash = '" + first->RefreshToken + "'"), 0);

  auto second = auth_->RefreshToken(first->RefreshToken);
  ASSERT_TRUE(second.has_value()) << second.error().What();
  EXPECT_NE(second->RefreshToken, first->RefreshToken);
  // Within the grace period the old token is a renewal that lost a race: refused, nothing ends.
  EXPECT_TRUE(auth_->RefreshToken(first->RefreshToken).error().SameAs(re::ErrTokenRenewed));
  // That the second token still works shows that the refused replay of the first did no harm to
  // the session.
  auto third = auth_->RefreshToken(second->RefreshToken);
  ASSERT_TRUE(third.has_value());
  // One session throughout, named by every token; the exchanged ones stay as spent marks.
  EXPECT_EQ(Count("norvo_sessions WHERE ended_at IS NULL"), 1);
  // The subquery is valid only while there is exactly one session. The three rows are the first,
  // second and third token, of which just the third is unspent.
  EXPECT_EQ(Count("norvo_refresh_tokens WHERE session_id = (SELECT id FROM norvo_sessions)"), 3);
  EXPECT_EQ(Count("norvo_refresh_tokens WHERE spent_at IS NULL"), 1);
  auto claims = auth_->ValidateToken(third->Response.AccessToken);
  ASSERT_TRUE(claims.has_value());
  EXPECT_EQ(Count("norvo_sessions WHERE id = " + std::to_string(claims->SessionID)), 1);

  // Signing out with an empty or unknown token is a silent no-op: the token rows and the live
  // session stay as they were.
  auth_->RevokeRefreshToken("");
  auth_->RevokeRefreshToken("unknown");
  EXPECT_EQ(Count("norvo_refresh_tokens"), 3);
  EXPECT_EQ(Count("norvo_sessions WHERE ended_at IS NULL"), 1);
}

// Separates refusals that use the token up from those that leave it usable.
TEST_F(Tokens, ExpiredAndInactiveRefreshTokens) {
  model::Customer c = Account("ada@shop.test");
  auto session = auth_->issueSession(c);
  db_.Exec("UPDATE norvo_refresh_tokens SET expires_at = NOW(6) - INTERVAL 1 SECOND");
  // The first refusal reports the expiry and uses the token up, so showing it again gives the
  // plain ErrInvalidToken.
  EXPECT_TRUE(auth_->RefreshToken(session->RefreshToken).error().SameAs(re::ErrTokenExpired));
  EXPECT_TRUE(auth_->RefreshToken(session->RefreshToken).error().SameAs(re::ErrInvalidToken));

  session = auth_->issueSession(c);
  db_.Exec("UPDATE norvo_customers SET is_active = 0");
  // A refusal because of the account's state must not spend the token: the same one is refused
  // here and for the unverified address, then accepted once both flags are set again.
  EXPECT_TRUE(auth_->RefreshToken(session->RefreshToken).error().SameAs(re::ErrUserInactive));
  db_.Exec("UPDATE norvo_customers SET is_active = 1, email_verified = 0");
  EXPECT_TRUE(auth_->RefreshToken(session->RefreshToken).error().SameAs(re::ErrEmailNotVerified));
  db_.Exec("UPDATE norvo_customers SET email_verified = 1");
  EXPECT_TRUE(auth_->RefreshToken(session->RefreshToken).has_value());

  // The exchange above spent the previous token, so a new session is needed, issued before the
  // account is marked as deleted.
  session = auth_->issueSession(c);
  db_.Exec("UPDATE norvo_customers SET deleted_at = NOW(6)");
  EXPECT_TRUE(auth_->RefreshToken(session->RefreshToken).error().SameAs(re::ErrUserNotFound));
}

TEST_F(Tokens, ConcurrentExchangesOfOneTokenHaveOneWinner) {
  model::Customer c = Account("ada@shop.test");
  // Several rounds give the threads more chances to collide.
  for (int round = 0; round < 5; ++round) {
    auto session = auth_->issueSession(c);
    ASSERT_TRUE(session.has_value());
    // A thread that meets some other error raises neither counter, so 1 won and 7 lost together
    // prove that all 8 threads got one of the two expected answers.
    std::atomic<int> won{0}, lost{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      // Capturing by reference holds because the threads are joined before the round's session and
      // counters go out of scope.
      threads.emplace_back([&] {
        auto r = auth_->RefreshToken(session->RefreshToken);
        if (r) {
          ++won;
        } else if (r.error().SameAs(re::ErrTokenRenewed)) {
          ++lost;
        }
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(won.load(), 1);
    EXPECT_EQ(lost.load(), 7);
  }
  // The races ended no session.
  EXPECT_EQ(Count("norvo_sessions WHERE ended_at IS NULL"), 5);
}

// A token shown again after the grace period is a copy someone else holds: its whole session
// ends, the token that replaced it included, and one warning names account and session only.
TEST_F(Tokens, ReuseAfterTheGracePeriodEndsTheSession) {
  // Replays the first token of a renewed session once its grace period has passed, and checks the
  // errors, the session rows and the log output in turn.
  model::Customer c = Account("ada@shop.test");
  auto kept = auth_->issueSession(c);  // another session of the account, untouched
  auto first = auth_->issueSession(c);
  auto second = auth_->RefreshToken(first->RefreshToken);
  ASSERT_TRUE(second.has_value());
  // Eleven seconds puts the exchange just past the ten-second ReuseGrace without a wait. Unspent
  // tokens have a NULL spent_at, and NULL minus an interval stays NULL, so they remain unspent.
  db_.Exec("UPDATE norvo_refresh_tokens SET spent_at = spent_at - INTERVAL 11 SECOND");
  const uint64_t sid = auth_->ValidateToken(second->Response.AccessToken)->SessionID;

  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // This first replay is what ends the session; it reports ErrInvalidToken, and only later
  // attempts report ErrSessionEnded.
  EXPECT_TRUE(auth_->RefreshToken(first->RefreshToken).error().SameAs(re::ErrInvalidToken));
  // From then on every token of the session is refused as of an ended session.
  EXPECT_TRUE(auth_->RefreshToken(first->RefreshToken).error().SameAs(re::ErrSessionEnded));
  // The capture spans both replays, so the check for a single warning also covers the second one,
  // which must add nothing.
  const std::string log =
      ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
  // The replacement token was never misused itself, but it belongs to the ended session and falls
  // with it.
  EXPECT_TRUE(auth_->RefreshToken(second->RefreshToken).error().SameAs(re::ErrSessionEnded));
  EXPECT_EQ(Count("norvo_sessions WHERE ended_at IS NOT NULL AND id = " + std::to_string(sid)), 1);
  EXPECT_TRUE(auth_->RefreshToken(kept->RefreshToken).has_value());

  const std::string line =
      "account_id=" + std::to_string(c.ID) + " session_id=" + std::to_string(sid);
  EXPECT_NE(log.find(line), std::string::npos) << log;
  // Equal first and last positions mean that the word occurs no more than once.
  EXPECT_EQ(log.find("Warning"), log.rfind("Warning")) << "one line only: " << log;
  // Neither the token nor its stored hash may show up in the log.
  EXPECT_EQ(log.find(first->RefreshToken), std::string::npos);
  EXPECT_EQ(log.find(authService::hashToken(first->RefreshToken)), std::string::npos);
}

TEST_F(Tokens, SignOutAndPasswordResetEndSessions) {
  model::Customer c = Account("ada@shop.test");
  // Three sessions of one account: a, b and c1. b2 is the renewal of b and so shares its session.
  auto a = auth_->issueSession(c);
  auto b = auth_->issueSession(c);
  auto b2 = auth_->RefreshToken(b->RefreshToken);
  auto c1 = auth_->issueSession(c);
  // Also used after a session has ended, so ValidateToken must still accept such a session's
  // access token; whether the session lives is asked separately in live().
  const auto sid = [&](const authService::Session& s) {
    return auth_->ValidateToken(s.Response.AccessToken)->SessionID;
  };
  const auto live = [&](const authService::Session& s) {
    auto found = auth_->GetUserForSession(c.ID, sid(s));
    return found && found->Live;
  };
  ASSERT_TRUE(live(*a) && live(*b2) && live(*c1));
  // Signing out with a spent token still ends its session.
  auth_->RevokeRefreshToken(b->RefreshToken);
  // The spent token b was shown, and yet its renewal b2 is dead too, because signing out ends the
  // session and not just one token.
  EXPECT_FALSE(live(*b2));
  EXPECT_TRUE(live(*a));
  EXPECT_FALSE(auth_->RefreshToken(b2->RefreshToken).has_value());
  // Another account's session never passes for this one.
  model::Customer other = Account("bob@shop.test");
  // Bob asks for Ada's session a, which is still live. The lookup itself succeeds, but Live is
  // false because the session must belong to the account asked for.
  auto found = auth_->GetUserForSession(other.ID, sid(*a));
  ASSERT_TRUE(found.has_value());
  EXPECT_FALSE(found->Live);

  auth_->RevokeAllRefreshTokens(c.ID);
  EXPECT_FALSE(live(*a));
  EXPECT_FALSE(live(*c1));
  // Here the account's token rows are gone altogether, not just marked as spent as after an
  // exchange.
  EXPECT_EQ(Count("norvo_refresh_tokens WHERE customer_id = " + std::to_string(c.ID)), 0);
}

// Signing out everywhere (or everywhere else) also ends a token written before sessions
// existed: it names no session, so only its account finds it.
TEST_F(Tokens, EndingSessionsEndsTokensWithoutASession) {
  model::Customer c = Account("ada@shop.test");
  // Stores only the hash, as for real tokens, with a NULL session_id. Its expiry is an hour ahead,
  // so a later refusal cannot be blamed on age.
  const auto legacy = [&](const std::string& raw) {
    db_.Exec(
        "INSERT INTO norvo_refresh_tokens (customer_id, token_hash, expires_at, created_at, "
        "session_id) VALUES (" +
        std::to_string(c.ID) + ", '" + authService::hashToken(raw) +
        "', NOW(6) + INTERVAL 1 HOUR, NOW(6), NULL)");
  };
  for (const bool keepCurrent : {true, false}) {
    SCOPED_TRACE(keepCurrent ? "other sessions" : "everywhere");
    // A different letter in each round gives a different hash, so the two inserted rows cannot be
    // taken for each other.
    const std::string raw(64, keepCurrent ? 'a' : 'b');
    legacy(raw);
    auto current = auth_->issueSession(c);
    ASSERT_TRUE(current.has_value());
    // Zero spares no session; it can never name a real one, as validation also refuses sid 0.
    const uint64_t keep =
        keepCurrent ? auth_->ValidateToken(current->Response.AccessToken)->SessionID : 0;
    ASSERT_TRUE(auth_->EndSessions(c.ID, keep).has_value());
    EXPECT_TRUE(auth_->RefreshToken(raw).error().SameAs(re::ErrInvalidToken));
    // The current session outlives the call only in the round that passed its id; the token
    // without a session is refused in both.
    EXPECT_EQ(auth_->RefreshToken(current->RefreshToken).has_value(), keepCurrent);
  }
}

// A renewal moves its session's last-refreshed time and its expiry.
TEST_F(Tokens, RefreshMovesTheSessionOn) {
  model::Customer c = Account("ada@shop.test");
  auto first = auth_->issueSession(c);
  ASSERT_TRUE(first.has_value());
  // Both values are set to where a renewal would visibly move them: the last refresh a day back,
  // the expiry a minute ahead.
  db_.Exec(
      "UPDATE norvo_sessions SET last_refreshed_at = NOW(6) - INTERVAL 1 DAY, "
      "expires_at = NOW(6) + INTERVAL 1 MINUTE");
  ASSERT_TRUE(auth_->RefreshToken(first->RefreshToken).has_value());
  EXPECT_EQ(Count("norvo_sessions WHERE last_refreshed_at > NOW(6) - INTERVAL 1 MINUTE"), 1);
  // RefreshExpiration is an hour.
  EXPECT_EQ(Count("norvo_sessions WHERE expires_at > NOW(6) + INTERVAL 50 MINUTE"), 1);
}

}  // namespace
}  // namespace auth_test
