/*
 * Runs the authorization-code flow against local stubs. ConfigFor points the configuration at the
 * Google stub, Consent requests the address built by AuthCodeURL and picks up a code, Exchange
 * trades that code for a token, and BearerClient uses the token. The failure tests skip the
 * consent step, pass an arbitrary code to Exchange and compare the error text.
 */
#include "lib/oauth2/oauth2.hpp"

#include <gtest/gtest.h>

#include "lib/http/text.hpp"
#include "tests/support/google/google.hpp"
#include "tests/support/http_stub/http_stub.hpp"

namespace {

using namespace std::chrono_literals;

// The client id and secret must equal those the tests give to the Google stub. Nothing is
// requested from the redirect address; it only has to appear in the requests.
oauth2::Config ConfigFor(const google_stub::Google& google) {
  oauth2::Config c;
  c.client_id = "client-1";
  c.client_secret = "secret-1";
  c.redirect_url = "http://127.0.0.1:9/cb";
  c.scopes = {"email", "profile"};
  c.endpoint = {google.AuthURL(), google.TokenURL()};
  return c;
}

// Plays the browser: follows the authorization address and returns the code it is sent back with.
std::string Consent(const std::string& auth_url) {
  httpclient::Request r;
  r.url = auth_url;
  auto reply = httpclient::Do(r);
  // The HTTP client does not follow redirects, so the 302 itself comes back with the code in its
  // Location. Another status marks the test as failed but goes on; only a failed transfer returns
  // at once.
  EXPECT_TRUE(reply && reply->status == 302);
  if (!reply) return {};
  const std::string location(reply->Header("Location"));
  const size_t at = location.find("code=");
  if (at == std::string::npos) return {};
  // Takes the text between "code=" and the next "&", so "code=4%2Fcode-1&state=xyz" gives
  // "4/code-1" after unescaping. If no "&" follows, the count is very large and substr stops at
  // the end of the text.
  return http::text::Unescape(location.substr(at + 5, location.find('&', at) - at - 5), true);
}

TEST(OAuth2, AuthCodeURLSortsItsFormEncodedParameters) {
  oauth2::Config c;
  // The blank checks the form encoding, which turns it into "+". The two scopes are joined by a
  // blank as well and so also meet at a "+".
  c.client_id = "id 1";
  c.redirect_url = "https://app.example/cb?x=1";
  c.scopes = {"https://www.googleapis.com/auth/userinfo.email", "openid"};
  c.endpoint.auth_url = "https://auth.example/o/auth";
  EXPECT_EQ(oauth2::AuthCodeURL(c, "st/ate"),
            "https://auth.example/o/auth?access_type=online&client_id=id+1"
            "&redirect_uri=https%3A%2F%2Fapp.example%2Fcb%3Fx%3D1&response_type=code"
            "&scope=https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fuserinfo.email+openid"
            "&state=st%2Fate");

  // An empty redirect address and an empty scope list leave their parameters out altogether. An
  // address that already has a query keeps it in front, and the new parameters are joined with "&"
  // instead of a second "?".
  c.redirect_url.clear();
  c.scopes.clear();
  c.endpoint.auth_url = "https://auth.example/o/auth?hd=example.com";
  EXPECT_EQ(oauth2::AuthCodeURL(c, "s"),
            "https://auth.example/o/auth?hd=example.com&access_type=online&client_id=id+1"
            "&response_type=code&state=s");
}

TEST(OAuth2, ExchangePostsTheCodeWithTheClientCredentialsInTheBody) {
  google_stub::Google google("client-1", "secret-1");
  google.SignIn(google_stub::UserInfo("g1", "a@example.com", true));
  const oauth2::Config c = ConfigFor(google);
  const std::string code = Consent(oauth2::AuthCodeURL(c, "xyz"));
  // Consent returns an empty string when it finds no code, and the exchange below would then fail
  // for a misleading reason.
  ASSERT_FALSE(code.empty());

  auto token = oauth2::Exchange(c, code);
  ASSERT_TRUE(token) << token.error().What();
  EXPECT_TRUE(token->access_token.starts_with("ya29."));
  EXPECT_EQ(token->token_type, "Bearer");
  EXPECT_EQ(token->expires_in, 3599);

  const auto sent = google.Requests(google_stub::Google::kTokenPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  // The credentials travel in the form body, so no Authorization header may be sent beside them.
  EXPECT_EQ(sent[0].Header("Authorization"), "");
  EXPECT_EQ(sent[0].Form("code"), code);
  // Comparing the whole body also fixes the order of the fields, which here is not alphabetical as
  // it is in the authorization address.
  EXPECT_EQ(sent[0].body,
            "grant_type=authorization_code&code=4%2Fcode-1"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A9%2Fcb"
            "&client_id=client-1&client_secret=secret-1");

  // A code is good once.
  auto again = oauth2::Exchange(c, code);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().What(), "oauth2: cannot fetch token: status 400, error invalid_grant");

  // With the bearer client the token reaches the resource server.
  oauth2::BearerClient client(token->access_token);
  // The request is given no Authorization header; the client holds the access token and has to add
  // it for the stub to answer with the profile.
  httpclient::Request info;
  info.url = google.UserInfoURL();
  auto profile = client.Do(info);
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->status, 200);
  EXPECT_NE(profile->body.find("a@example.com"), std::string::npos);
}

TEST(OAuth2, EmptyFieldsAreLeftOutOfTheTokenRequest) {
  // The reply names neither a token type nor a lifetime, so this also shows that access_token
  // alone is enough for success.
  http_stub::Server stub([](const http_stub::Request&) {
    return http_stub::Reply::Json(200, R"({"access_token":"t"})");
  });
  // Client id, secret and redirect address stay empty. They must be missing from the body, not
  // sent as empty fields such as "client_id=".
  oauth2::Config c;
  c.endpoint.token_url = stub.BaseURL() + "/token";
  ASSERT_TRUE(oauth2::Exchange(c, "a&b"));
  ASSERT_EQ(stub.Requests().size(), 1u);
  EXPECT_EQ(stub.Requests()[0].body, "grant_type=authorization_code&code=a%26b");
}

TEST(OAuth2, ExchangeFailuresAreErrors) {
  struct Case {
    google_stub::TokenMode mode;
    std::string text;
  };
  google_stub::Google google("client-1", "secret-1");
  oauth2::Config c = ConfigFor(google);
  for (const auto& [mode, text] :
       std::vector<Case>{{google_stub::TokenMode::kRefuse,
                          "oauth2: cannot fetch token: status 400, error invalid_grant"},
                         {google_stub::TokenMode::kGarbage,
                          "oauth2: cannot parse token reply: not a JSON object"},
                         {google_stub::TokenMode::kNoAccessToken,
                          "oauth2: server response missing access_token"}}) {
    google.SetTokenMode(mode);
    // The stub never issued this code; the mode set just before decides how it answers.
    auto token = oauth2::Exchange(c, "any");
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error().What(), text);
  }

  // Done last, since a hanging stub would stall further exchanges. The shorter limit keeps the
  // wait brief.
  google.Hang(true);
  c.timeout = 300ms;
  auto hung = oauth2::Exchange(c, "any");
  ASSERT_FALSE(hung);
  // Only the start is compared: the failure comes from the HTTP client, whose own text follows the
  // prefix.
  EXPECT_TRUE(hung.error().What().starts_with("oauth2: cannot fetch token: httpclient: POST"))
      << hung.error().What();
}

TEST(OAuth2, ErrorTextsCarryNothingOfTheReplyButItsStatusAndAPlainCode) {
  struct Case {
    int status;
    std::string body, text;
  };
  // An error code is repeated only if it is plain: "invalid_client" is, while the one with a line
  // break is dropped and the status stands alone. The description and a body that is not JSON are
  // left out too, and both contain the client secret here. With status 200 the body must be an
  // object, and a token that is a number counts as missing.
  for (const auto& c : std::vector<Case>{
           {401, R"({"error":"invalid_client","error_description":"secret-1 is wrong"})",
            "oauth2: cannot fetch token: status 401, error invalid_client"},
           {400, "{\"error\":\"bad\\nline\"}", "oauth2: cannot fetch token: status 400"},
           {500, "secret-1 in an HTML page", "oauth2: cannot fetch token: status 500"},
           {200, "[1]", "oauth2: cannot parse token reply: not a JSON object"},
           {200, R"({"access_token":7})", "oauth2: server response missing access_token"}}) {
    http_stub::Server stub(
        [&](const http_stub::Request&) { return http_stub::Reply::Json(c.status, c.body); });
    oauth2::Config config;
    config.endpoint.token_url = stub.BaseURL();
    auto token = oauth2::Exchange(config, "x");
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error().What(), c.text) << c.body;
  }
}

}  // namespace
