// Google sign-in in the account service, for what the end-to-end tests cannot arrange: races,
// soft-deleted rows and a missing database.

#include "tests/support/google/google.hpp"

#include <thread>

#include "lib/http/text.hpp"
#include "lib/httpclient/httpclient.hpp"
#include "tests/app/service/authService/fixture.hpp"

namespace {

using google_stub::UserInfo;

class GoogleSignInService : public auth_test::AuthFixture {
 protected:
  GoogleSignInService()
      : service_(db::Database(db_.Pool()), auth_cfg_, "https://shop.test", *outbox_, Google()) {}

  config::GoogleOAuthConfig Google() const {
    return {.ClientID = "cid",
            .ClientSecret = "csecret",
            .RedirectURL = "https://shop.test/cb",
            .Scopes = {},
            .AuthURL = google_.AuthURL(),
            .TokenURL = google_.TokenURL(),
            .UserInfoURL = google_.UserInfoURL()};
  }

  // A code Google issued for the user's consent.
  std::string Code(google_stub::Profile profile) {
    // Picks who consents, then requests the service's own authorization URL and takes the code
    // from the redirect's Location header. An empty string means that no code came back.
    google_.SignIn(std::move(profile));
    httpclient::Request r;
    r.url = service_.GetGoogleAuthURL("state");
    auto reply = httpclient::Do(r);
    const std::string location(reply ? reply->Header("Location") : "");
    const size_t at = location.find("code=");
    if (at == std::string::npos) return {};
    // In "cb?code=a%2Fb&state=s" at is 3, so the value starts at 8 and runs up to the "&" at 13,
    // giving "a%2Fb", which decodes to "a/b". Without an "&" the length is huge and substr stops
    // at the end of the string.
    return http::text::Unescape(location.substr(at + 5, location.find('&', at) - at - 5), true);
  }

  // Must stay declared before service_, whose construction calls Google() and reads this object's
  // URLs.
  google_stub::Google google_{"cid", "csecret"};
  authService::AuthService service_;
};

TEST_F(GoogleSignInService, ConcurrentFirstSignInsOfOneUserMakeOneAccount) {
  const auto profile = UserInfo("g-1", "race@example.com", true);
  // Both codes are fetched before the threads start, so only the callbacks race.
  const std::string codes[2] = {Code(profile), Code(profile)};
  errors::Result<authService::Session> results[2] = {errors::Fail(errors::New("not run")),
                                                     errors::Fail(errors::New("not run"))};
  {
    // A jthread joins when it is destroyed, so both results are complete once this block ends.
    std::jthread a([&] { results[0] = service_.HandleGoogleCallback(codes[0]); });
    std::jthread b([&] { results[1] = service_.HandleGoogleCallback(codes[1]); });
  }
  EXPECT_EQ(Count("norvo_customers"), 1);
  // Either both calls end in the one account or the loser fails to insert its row; the loop below
  // accepts no other error.
  EXPECT_TRUE(results[0] || results[1]);
  for (const auto& r : results) {
    if (!r) {
      EXPECT_TRUE(r.error().What().starts_with("failed to create user: ")) << r.error().What();
    }
  }
}

TEST_F(GoogleSignInService, SoftDeletedAccountsAreNeitherFoundNorLinked) {
  db_.Exec(
      "INSERT INTO norvo_customers (email, provider, provider_id, created_at, updated_at, "
      "deleted_at) VALUES ('gone@example.com', 'local', NULL, NOW(), NOW(), NOW()), "
      "('ghost@example.com', 'google', 'g-2', NOW(), NOW(), NOW())");
  // The deleted row still holds its address, so a new account cannot take it.
  auto same_address =
      service_.HandleGoogleCallback(Code(UserInfo("g-3", "gone@example.com", true)));
  ASSERT_FALSE(same_address);
  EXPECT_TRUE(same_address.error().What().starts_with("failed to create user: "));
  // A deleted Google account is not the returning user: a new account is made.
  auto same_id = service_.HandleGoogleCallback(Code(UserInfo("g-2", "new@example.com", true)));
  ASSERT_TRUE(same_id) << same_id.error().What();
  EXPECT_EQ(same_id->Response.User.Email, "new@example.com");
  EXPECT_EQ(Count("norvo_customers WHERE deleted_at IS NULL"), 1);
  // The deleted local row is still local, so the Google sign-in with its address did not link to
  // it.
  EXPECT_EQ(Count("norvo_customers WHERE provider = 'local' AND deleted_at IS NOT NULL"), 1);
}

TEST_F(GoogleSignInService, WithoutADatabaseTheCallbackFails) {
  authService::AuthService offline(db::Database(), auth_cfg_, "https://shop.test", *outbox_,
                                   Google());
  // Code goes through service_ and needs no database, so the failure comes from the callback of
  // the offline service.
  auto session = offline.HandleGoogleCallback(Code(UserInfo("g-4", "off@example.com", true)));
  ASSERT_FALSE(session);
  EXPECT_TRUE(session.error().What().starts_with("failed to create user: "))
      << session.error().What();
}

}  // namespace
