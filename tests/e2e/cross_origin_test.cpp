// Forgery from other origins on the real binary: every request a session cookie carries that
// writes or costs money, and every sign-in and e-mail request, is refused when the browser says
// it comes from a page of another origin; scripts, bearer tokens, reads and OPTIONS are not.

#include "tests/e2e/auth_fixture.hpp"

namespace e2e {
namespace {

constexpr std::string_view kRefusal = "error.err_cross_origin";

struct Route {
  std::string method, path, content_type, body;
  bool cookie;  // sent with the session's cookies (else with none)
};

// Every kind the refusal covers: body-less POSTs, a form, the costly GETs, the account entries.
const std::vector<Route> kGuarded = {
    {"POST", "/api/v1/public/auth/logout", "", "", true},
    {"POST", "/api/v1/public/auth/sessions/end-all", "", "", true},
    {"POST", "/api/v1/public/auth/refresh", "", "", true},
    {"POST",
     "/api/v1/restricted/product-description/save-product-description?productID=1&productShopID=1&"
     "productLangID=1",
     "application/x-www-form-urlencoded", "name=Forged", true},
    {"GET",
     "/api/v1/restricted/product-description/translate-product-description?productID=1&"
     "productShopID=1&productFromLangID=1&productToLangID=2",
     "", "", true},
    {"GET", "/API/v1/translations/reload/", "", "", true},
    {"POST", "/api/v1/restricted/translation-jobs/start", "application/json", "{}", true},
    {"POST", "/api/v1/public/auth/login", "application/json", R"({"email":"a@b.c"})", false},
    {"POST", "/api/v1/public/auth/register", "application/json", "{}", false},
    {"POST", "/api/v1/public/auth/complete-registration", "application/json", "{}", false},
    {"POST", "/api/v1/public/auth/forgot-password", "application/x-www-form-urlencoded", "", false},
    {"POST", "/api/v1/public/auth/resend-verification", "application/json", "{}", false},
    {"POST", "/api/v1/public/auth/reset-password", "application/json", "{}", false},
};

class CrossOrigin : public AuthService {
 protected:
  void SetUp() override {
    Start({{"APP_BASE_URL", "https://backoffice.shop.example"}});
    Account("ada@shop.test");
    const SetCookies c = CookiesOf(Login("ada@shop.test"));
    cookie_ =
        "access_token=" + c.Value("access_token") + "; refresh_token=" + c.Value("refresh_token");
    own_ = "http://127.0.0.1:" + std::to_string(service_.port);
  }
  http_client::Reply Send(const Route& r, Headers headers) {
    if (r.cookie) headers.push_back({"Cookie", cookie_});
    if (!r.content_type.empty()) headers.push_back({"Content-Type", r.content_type});
    return Do(r.method, r.path, headers, r.body);
  }
  static bool Refused(const http_client::Reply& r) {
    return r.status == 403 && ErrorOf(r) == kRefusal;
  }
  std::string cookie_, own_;
};

TEST_F(CrossOrigin, RefusedFromAnotherOrigin) {
  const std::vector<Headers> foreign = {
      {{"Sec-Fetch-Site", "cross-site"}},
      {{"Sec-Fetch-Site", "same-site"}},  // www.shop.example posting to backoffice.shop.example
      {{"Origin", "https://www.shop.example"}},
      {{"Origin", "null"}},
      {{"Origin", "http://127.0.0.1:1"}},  // the service's host on another port
      {{"Origin", "https://backoffice.shop.example.evil.test"}},
      {{"Sec-Fetch-Site", "same-origin"}, {"Origin", "https://www.shop.example"}},
  };
  for (const Route& r : kGuarded) {
    for (const Headers& h : foreign) {
      auto reply = Send(r, h);
      EXPECT_TRUE(Refused(reply)) << r.method << " " << r.path << " with " << h[0].first << ": "
                                  << h[0].second << " answered " << reply.status << " "
                                  << reply.body;
    }
  }
  // None of the forged requests ended the session or wrote anything.
  EXPECT_EQ(Me({{"Cookie", cookie_}}).status, 200);
  EXPECT_EQ(Count("norvo_customers"), 1);
}

TEST_F(CrossOrigin, PassedFromTheServiceItselfAndFromScripts) {
  const std::vector<Headers> own = {
      {},  // a script: neither header
      {{"Sec-Fetch-Site", "same-origin"}, {"Origin", own_}},
      {{"Sec-Fetch-Site", "none"}},                         // typed into the address bar
      {{"Origin", "https://BackOffice.shop.example:443"}},  // APP_BASE_URL, behind a TLS proxy
      {{"Origin", "http://127.0.0.1:" + std::to_string(service_.port)}},
  };
  // Logout and sign-out everywhere go last: they end the session the others use.
  for (auto it = kGuarded.rbegin(); it != kGuarded.rend(); ++it) {
    for (const Headers& h : own) {
      auto reply = Send(*it, h);
      EXPECT_FALSE(Refused(reply)) << it->method << " " << it->path << ": " << reply.body;
    }
  }
}

TEST_F(CrossOrigin, BearerTokensReadsPreflightsAndTheGoogleReturnAreNotAffected) {
  const Headers cross = {{"Sec-Fetch-Site", "cross-site"}, {"Origin", "https://elsewhere.test"}};
  const std::string token = cookie_.substr(13, cookie_.find(';') - 13);
  Headers bearer = cross;
  bearer.push_back({"Authorization", "Bearer " + token});
  EXPECT_EQ(Do("POST", "/api/v1/public/auth/sessions/end-others", bearer).status, 200);

  Headers with_cookie = cross;
  with_cookie.push_back({"Cookie", cookie_});
  EXPECT_EQ(Me(with_cookie).status, 200);
  EXPECT_EQ(Do("OPTIONS", "/api/v1/public/auth/logout", with_cookie).status, 200);
  EXPECT_FALSE(
      Refused(Do("GET", "/api/v1/public/auth/google/callback?state=x&code=y", with_cookie)));
  // A write with no session cookie and no bearer token proves nothing about a visitor.
  EXPECT_FALSE(Refused(Do("POST", "/api/v1/public/auth/logout", cross)));
}

}  // namespace
}  // namespace e2e
