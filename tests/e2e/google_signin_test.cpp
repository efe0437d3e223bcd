// Google sign-in through the real binary: the test plays the browser, a stand-in plays Google,
// the SMTP stand-in is the administrator's mailbox and the accounts live in a real MariaDB.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <ctime>
#include <map>
#include <optional>
#include <regex>

#include "lib/http/text.hpp"
#include "tests/e2e/auth_fixture.hpp"
#include "tests/support/google/google.hpp"
#include "tests/support/mailparse/mailparse.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using google_stub::UserInfo;

// StartIn hands the ID and the secret to the service and google_ is built with the same pair, so
// both sides of the code exchange agree on the client.
constexpr char kClientID[] = "client-e2e.apps.example";
constexpr char kSecret[] = "e2e-client-secret";
// Nothing connects to this host. Begin checks that the redirect back starts with this address,
// then Target drops scheme and host and Get asks the service itself.
constexpr char kRedirect[] = "http://front.example/api/v1/public/auth/google/callback";
constexpr char kBaseURL[] = "http://front.example";
constexpr char kAdmin[] = "admin@shop.example";
constexpr char kPassword[] = "Password123";
// bcrypt of kPassword at cost 10.
constexpr char kHash[] = "$2b$10$nsQSh8Z1MMPcwWd373FKsekv/BuPTYpDcMLudOqcaP2VQ4voRlSK2";
constexpr char kLogin[] = "/api/v1/public/auth/google";
constexpr char kCallback[] = "/api/v1/public/auth/google/callback";

// One Set-Cookie header taken apart by Cookies: the leading name=value pair, then the attributes
// after it.
struct SetCookie {
  std::string name, value;
  std::map<std::string, std::string> attrs;  // names lower-cased; flags map to ""
  bool Has(const std::string& attr) const { return attrs.contains(attr); }
  // The Expires attribute as seconds from now.
  long ExpiresIn() const {
    // Zeroed first, because strptime sets just the fields its format mentions and timegm reads
    // others as well.
    std::tm tm{};
    // Throws when the cookie has no Expires, which fails the test instead of passing for a session
    // cookie.
    const std::string& text = attrs.at("expires");
    EXPECT_NE(strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm), nullptr) << text;
    // timegm reads the fields as UTC, as the GMT in the header demands; mktime would shift the
    // result by the machine's time zone. A date in the past gives a negative number: an hour ago
    // is about -3600.
    return static_cast<long>(timegm(&tm) - std::time(nullptr));
  }
};

// Keyed by cookie name, so a later header of the same name replaces the earlier one and size()
// counts distinct names. Indexing the result with a name that was not set yields an empty
// SetCookie, not a failure.
std::map<std::string, SetCookie> Cookies(const http_client::Reply& reply) {
  std::map<std::string, SetCookie> out;
  for (const std::string& header : reply.All("Set-Cookie")) {
    SetCookie c;
    std::string_view rest = header;
    // The first piece is the cookie itself and the following ones are attributes: "a=b; Path=/;
    // HttpOnly" gives name a, value b, path mapped to "/" and httponly mapped to "".
    for (bool first = true; !rest.empty(); first = false) {
      const std::string_view part = http::text::Trim(rest.substr(0, rest.find(';')));
      // The test for npos is what ends the loop: npos + 1 wraps to 0, so without it the last piece
      // would be cut from the same text again and again.
      rest = rest.find(';') == std::string_view::npos ? "" : rest.substr(rest.find(';') + 1);
      // Splits at the first '=', so a value may itself contain that character. A flag has none:
      // its whole text becomes the name and its value is empty.
      const size_t eq = part.find('=');
      const std::string name(part.substr(0, eq));
      const std::string value(eq == std::string_view::npos ? "" : part.substr(eq + 1));
      if (first) {
        c.name = name;
        c.value = value;
      } else {
        // Attribute names are case-insensitive in HTTP; lower-casing them lets the tests look up
        // "samesite" however the service spells it.
        c.attrs[http::text::ToLower(name)] = value;
      }
    }
    out[c.name] = c;
  }
  return out;
}

// Throws when the body is not a JSON object with a string under "error", so an unexpected reply
// fails the test rather than comparing as an empty text.
std::string ErrorText(const http_client::Reply& reply) {
  return std::string(boost::json::parse(reply.body).as_object().at("error").as_string());
}

// The part of an address after scheme and authority: what a browser would ask the host for.
std::string Target(std::string_view url) {
  const size_t authority = url.find("://");
  // An address without any slash after the authority, the empty one included, makes substr throw
  // std::out_of_range; a missing Location header therefore ends the test here.
  return std::string(
      url.substr(url.find('/', authority == std::string_view::npos ? 0 : authority + 3)));
}

// Puts the service between the test as browser and google_ as Google. Begin walks to the redirect
// back, Finish delivers it, and SignIn does both for sign-ins that must succeed; tests of refusals
// call the two halves themselves so that they can change what lies between.
class GoogleSignIn : public AuthService {
 protected:
  // Any environment but "production" leaves cookies without Secure, which the tests of single
  // attributes count on.
  void SetUp() override { StartIn("development"); }

  // Callable again within a test to change the environment: google_ is a member of the fixture, so
  // its addresses stay valid for the next service.
  void StartIn(const std::string& environment) {
    Start({{"APP_ENVIRONMENT", environment},
           {"APP_BASE_URL", kBaseURL},
           {"EMAIL_ADMIN", kAdmin},
           {"OAUTH_GOOGLE_CLIENT_ID", kClientID},
           {"OAUTH_GOOGLE_CLIENT_SECRET", kSecret},
           {"OAUTH_GOOGLE_REDIRECT_URL", kRedirect},
           {"OAUTH_GOOGLE_AUTH_URL", google_.AuthURL()},
           {"OAUTH_GOOGLE_TOKEN_URL", google_.TokenURL()},
           {"OAUTH_GOOGLE_USERINFO_URL", google_.UserInfoURL()}});
  }

  // An empty `cookie` sends no Cookie header at all, which differs from "oauth_state=", a cookie
  // that is present with an empty value.
  http_client::Reply Get(const std::string& target, const std::string& cookie = "") {
    if (cookie.empty()) return Do("GET", target);
    return Do("GET", target, {{"Cookie", cookie}});
  }

  // The browser's way up to Google's redirect back: the state cookie the service set and the
  // callback address Google sent the browser to, for the user who consents.
  struct Flow {
    std::string state;
    std::string callback;
  };
  Flow Begin(google_stub::Profile profile) {
    // Chooses who will consent, so it comes before the browser visits the consent page.
    google_.SignIn(std::move(profile));
    const http_client::Reply start = Get(kLogin);
    EXPECT_EQ(start.status, 303);
    http_client::Client browser(google_.port());
    auto consent = browser.Do("GET", Target(start.Header("Location")));
    EXPECT_TRUE(consent && consent->status == 302);
    // Without a reply `back` is empty: the check below reports it and Target then throws, so no
    // Flow is built from nothing.
    const std::string back(consent ? consent->Header("Location") : "");
    EXPECT_TRUE(back.starts_with(kRedirect)) << back;
    // The two states come by different roads: this one from the service's cookie, the one inside
    // the callback from Google's redirect. Tests can therefore make them disagree.
    return Flow{Cookies(start)["oauth_state"].value, Target(back)};
  }
  // Leaves the flow unchanged, so a second call replays the same callback with the same cookie,
  // even after the service told the browser to clear it.
  http_client::Reply Finish(const Flow& flow) {
    return Get(flow.callback, "oauth_state=" + flow.state);
  }
  // The whole flow for one user; expects the redirect to the front end.
  http_client::Reply SignIn(google_stub::Profile profile) {
    http_client::Reply done = Finish(Begin(std::move(profile)));
    EXPECT_EQ(done.status, 303) << done.body << Logs();
    return done;
  }

  std::optional<sql::Row> Customer(const std::string& email) {
    auto row = db_.Pool()->QueryRow("SELECT * FROM norvo_customers WHERE email = ?", {email});
    // Whatever is not a row becomes nullopt, so tests assert on the result before they read
    // columns from it.
    if (!row) return std::nullopt;
    return *row;
  }
  // The fixed values are chosen apart from what Google supplies: first name Lou shows whether
  // linking overwrote it, and language pl leads to /pl where a new Google user is sent to /en.
  void InsertLocal(const std::string& email, bool verified, bool active) {
    auto done = db_.Pool()->Exec(
        "INSERT INTO norvo_customers (email, password, first_name, last_name, role, provider, "
        "is_active, email_verified, lang, created_at, updated_at) "
        "VALUES (?, ?, 'Lou', 'Local', 'user', 'local', ?, ?, 'pl', NOW(), NOW())",
        {email, kHash, active ? 1 : 0, verified ? 1 : 0});
    // A fatal failure returns from this helper alone; the calling test carries on.
    ASSERT_TRUE(done) << done.error().What();
  }
  // Mails that reached the administrator's box, at least n of them.
  std::vector<smtptest::Session> Mails(size_t n) { return smtp_->WaitSessions(n); }
  // Waits up to 5 s rather than searching once, because the log travels through a pipe and may
  // arrive after the HTTP reply.
  bool Logged(const std::string& text) {
    return service_.process->WaitFor(proctest::Stream::kStderr, text, 5s);
  }

  google_stub::Google google_{kClientID, kSecret};
};
TEST_F(GoogleSignIn, LoginSendsTheBrowserToGoogleWithAFreshStateKeptInACookie) {
  const http_client::Reply r = Get(kLogin);
  EXPECT_EQ(r.status, 303);
  EXPECT_EQ(r.body, "");
  auto cookies = Cookies(r);
  ASSERT_EQ(cookies.size(), 1u);
  const SetCookie& c = cookies["oauth_state"];
  // 32 hexadecimal digits are 16 bytes. They need no escaping in a query, so the expected address
  // below can end in the plain cookie value.
  EXPECT_TRUE(std::regex_match(c.value, std::regex("[0-9a-f]{32}"))) << c.value;
  // Compared as a whole, which pins parameter order and form encoding too: "://" appears as
  // %3A%2F%2F and the space between the two scopes as "+".
  EXPECT_EQ(r.Header("Location"),
            google_.AuthURL() +
                "?access_type=online&client_id=client-e2e.apps.example"
                "&redirect_uri=http%3A%2F%2Ffront.example%2Fapi%2Fv1%2Fpublic%2Fauth%2Fgoogle%2F"
                "callback&response_type=code"
                "&scope=https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fuserinfo.email+"
                "https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fuserinfo.profile&state=" +
                c.value);
  EXPECT_EQ(c.attrs.at("path"), "/");
  // Lax still lets the cookie travel with the top-level redirect coming from Google's site. With
  // Strict the browser would hold it back and the callback would find no state.
  EXPECT_EQ(c.attrs.at("samesite"), "Lax");
  EXPECT_TRUE(c.Has("httponly"));
  EXPECT_FALSE(c.Has("secure"));
  EXPECT_FALSE(c.Has("max-age"));
  EXPECT_FALSE(c.Has("domain"));
  // Ten minutes for the user to consent; the 60 s tolerance absorbs the time that passes between
  // reply and check.
  EXPECT_NEAR(c.ExpiresIn(), 600, 60);

  // A second visit must get another state, or one that had been seen once could be used for other
  // sign-ins.
  EXPECT_NE(Cookies(Get(kLogin))["oauth_state"].value, c.value);
}

TEST_F(GoogleSignIn, AStateThatIsMissingOrDiffersIsRefusedAndTheCookieKept) {
  const Flow flow = Begin(UserInfo("g-1", "state@example.com", true));
  // Changes just the last digit, so length and alphabet stay valid and the comparison of values is
  // what has to refuse it.
  std::string other = flow.state;
  other.back() = other.back() == 'a' ? 'b' : 'a';
  // Removes the parameter with the '&' behind it, if there is one, and keeps the code, so the
  // request lacks nothing but its state.
  const std::string without_state =
      std::regex_replace(flow.callback, std::regex("state=[^&]*&?"), "");
  struct Case {
    std::string target, cookie;
  };
  // In turn: no cookie, an empty one, a different one, no state in the query, and neither of the
  // two. In the last case both sides are equally absent, which must not count as a match.
  for (const auto& [target, cookie] :
       std::vector<Case>{{flow.callback, ""},
                         {flow.callback, "oauth_state="},
                         {flow.callback, "oauth_state=" + other},
                         {without_state, "oauth_state=" + flow.state},
                         {kCallback, ""}}) {
    const http_client::Reply r = Get(target, cookie);
    EXPECT_EQ(r.status, 400) << target << " / " << cookie;
    EXPECT_EQ(ErrorText(r), "error.err_invalid_token");
    // No cookie may be cleared here: the genuine callback, sent at the end of the test, still
    // needs it.
    EXPECT_TRUE(r.All("Set-Cookie").empty()) << target << " / " << cookie;
  }
  // The state is checked before the code goes to Google; otherwise these attempts would have spent
  // the code.
  EXPECT_TRUE(google_.Requests(google_stub::Google::kTokenPath).empty());
  // The refused attempts used nothing up: the real callback still signs in.
  EXPECT_EQ(Finish(flow).status, 303);
}

TEST_F(GoogleSignIn, AMissingCodeClearsTheCookie) {
  google_.Deny(true);  // the user refused consent: Google sends error=access_denied, no code
  const Flow flow = Begin(UserInfo("g-2", "deny@example.com", true));
  EXPECT_EQ(flow.callback.find("code="), std::string::npos);
  // Cookie and query agree, so the request passes the state check and fails at the next one, the
  // missing code.
  const http_client::Reply r = Finish(flow);
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(ErrorText(r), "error.err_invalid_body");
  auto cookies = Cookies(r);
  ASSERT_EQ(cookies.size(), 1u);
  const SetCookie& c = cookies["oauth_state"];
  EXPECT_EQ(c.value, "");
  // An expiry one hour in the past tells the browser to delete the cookie.
  EXPECT_NEAR(c.ExpiresIn(), -3600, 60);
  // A browser replaces a stored cookie only when name, domain and path match, so the clearing
  // cookie has to repeat the path it was set with.
  EXPECT_EQ(c.attrs.at("path"), "/");
  EXPECT_EQ(c.attrs.at("samesite"), "Lax");
  EXPECT_TRUE(c.Has("httponly"));
  EXPECT_FALSE(c.Has("secure"));
  EXPECT_TRUE(google_.Requests(google_stub::Google::kTokenPath).empty());
}

TEST_F(GoogleSignIn, ANewUserIsCreatedNotifiedAndSentToTheFrontEndInEnglish) {
  const http_client::Reply r =
      SignIn(UserInfo("g-100", "nina@example.com", true, "Nina", "Nowak", "https://pic/n1"));
  // The account created here gets the language en, and the redirect takes its path from the
  // account.
  EXPECT_EQ(r.Header("Location"), std::string(kBaseURL) + "/en");
  EXPECT_EQ(r.body, "");
  auto cookies = Cookies(r);
  EXPECT_EQ(cookies["oauth_state"].value, "");
  EXPECT_FALSE(cookies["access_token"].value.empty());
  EXPECT_TRUE(std::regex_match(cookies["refresh_token"].value, std::regex("[0-9a-f]{64}")));
  EXPECT_EQ(cookies["is_authenticated"].value, "1");
  EXPECT_TRUE(cookies["access_token"].Has("httponly"));
  // Unlike the token, this marker is left readable for scripts in the page.
  EXPECT_FALSE(cookies["is_authenticated"].Has("httponly"));
  EXPECT_EQ(cookies["has_session"].value, "1");
  EXPECT_FALSE(cookies["has_session"].Has("httponly"));

  auto row = Customer("nina@example.com");
  ASSERT_TRUE(row);
  EXPECT_EQ((*row)["provider"].Text(), "google");
  EXPECT_EQ((*row)["provider_id"].Text(), "g-100");
  EXPECT_EQ((*row)["avatar_url"].Text(), "https://pic/n1");
  EXPECT_EQ((*row)["first_name"].Text() + " " + (*row)["last_name"].Text(), "Nina Nowak");
  EXPECT_EQ((*row)["role"].Text(), "user");
  EXPECT_EQ((*row)["lang"].Text(), "en");
  EXPECT_TRUE((*row)["is_active"].Bool());
  EXPECT_TRUE((*row)["email_verified"].Bool());
  // NULL and the empty string both pass: either way the account has no password.
  EXPECT_EQ((*row)["password"].OptText().value_or(""), "");
  EXPECT_FALSE((*row)["last_login_at"].IsNull());
  EXPECT_EQ(Count("norvo_refresh_tokens"), 1);

  // The cookies are a working session.
  const http_client::Reply me =
      Get("/api/v1/public/auth/me", "access_token=" + cookies["access_token"].value);
  EXPECT_EQ(me.status, 200) << me.body;
  EXPECT_NE(me.body.find("\"email\":\"nina@example.com\""), std::string::npos) << me.body;

  // Google saw the code exchange with the client's credentials in the body only, then a
  // bearer request for the profile.
  const auto token = google_.Requests(google_stub::Google::kTokenPath);
  ASSERT_EQ(token.size(), 1u);
  EXPECT_EQ(token[0].Header("Authorization"), "");
  EXPECT_EQ(token[0].Form("client_secret"), kSecret);
  // OAuth requires the exchange to repeat the redirect address of the authorization request.
  EXPECT_EQ(token[0].Form("redirect_uri"), kRedirect);
  EXPECT_FALSE(token[0].HasForm("code_verifier"));
  const auto info = google_.Requests(google_stub::Google::kUserInfoPath);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_TRUE(info[0].Header("Authorization").starts_with("Bearer ya29."));

  const auto mails = Mails(1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].rcpt_to, std::vector<std::string>{std::string("<") + kAdmin + ">"});
  auto parsed = mailparse::Parse(mailparse::FromData(mails[0].data));
  ASSERT_TRUE(parsed) << parsed.error().What();
  // The notification's subject (this database has no texts, so its key).
  EXPECT_EQ(parsed->Header("Subject"), "email.email_admin_notification_title");
  ASSERT_TRUE(parsed->plain && parsed->html);
  // The user's address and name must be in both alternatives, since a mail reader shows one or the
  // other.
  for (const std::string* part : {&*parsed->plain, &*parsed->html}) {
    EXPECT_NE(part->find("nina@example.com"), std::string::npos);
    EXPECT_NE(part->find("Nina Nowak"), std::string::npos);
  }
}

TEST_F(GoogleSignIn, ASecondUseOfTheSameCallbackIsRefused) {
  const Flow flow = Begin(UserInfo("g-3", "twice@example.com", true));
  EXPECT_EQ(Finish(flow).status, 303);
  // The browser's cookie was cleared by the first use.
  const http_client::Reply again = Get(flow.callback);
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(ErrorText(again), "error.err_invalid_token");
  // A replay that kept the old cookie meets Google's refusal of a used code.
  const http_client::Reply replay = Finish(flow);
  // The state check passes again, as cookie and query still agree, so the request gets as far as
  // the exchange, where the used code is refused.
  EXPECT_EQ(replay.status, 500);
  EXPECT_EQ(ErrorText(replay), "error.err_internal_server_error");
  EXPECT_TRUE(Logged(
      "Google OAuth callback error: failed to exchange code: oauth2: cannot fetch token: status "
      "400, error invalid_grant"))
      << Logs();
  // The one row belongs to the first use; neither repeat opened a session.
  EXPECT_EQ(Count("norvo_refresh_tokens"), 1);
}

TEST_F(GoogleSignIn, AReturningUserKeepsNameAndEmailWhileThePictureChanges) {
  SignIn(UserInfo("g-200", "rita@example.com", true, "Rita", "Rose", "https://pic/r1"));
  auto first = Customer("rita@example.com");
  ASSERT_TRUE(first);
  // Same Google ID, different address: the account is found by the ID, and the new address neither
  // replaces the old one nor creates a second account.
  SignIn(UserInfo("g-200", "rita.new@example.com", true, "Renamed", "Person", "https://pic/r2"));
  auto second = Customer("rita@example.com");
  ASSERT_TRUE(second);
  EXPECT_EQ((*second)["id"].Int64(), (*first)["id"].Int64());
  EXPECT_EQ((*second)["first_name"].Text() + " " + (*second)["last_name"].Text(), "Rita Rose");
  EXPECT_EQ((*second)["avatar_url"].Text(), "https://pic/r2");
  // Not strictly greater, because two quick sign-ins can fall on the same stored time.
  EXPECT_GE((*second)["last_login_at"].OptTime(), (*first)["last_login_at"].OptTime());
  EXPECT_FALSE(Customer("rita.new@example.com"));
  EXPECT_EQ(Count("norvo_customers"), 1);
  EXPECT_EQ(Count("norvo_refresh_tokens"), 2);

  // Only the first sign-in notified: a later new user's mail is the second one.
  SignIn(UserInfo("g-201", "later@example.com", true));
  const auto mails = Mails(2);
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_NE(mails[0].data.find("rita@example.com"), std::string::npos);
  EXPECT_NE(mails[1].data.find("later@example.com"), std::string::npos);
}

TEST_F(GoogleSignIn, ALocalAccountIsLinkedAndNotifiedOnlyWhenItWasUnverified) {
  InsertLocal("verified@example.com", /*verified=*/true, /*active=*/true);
  InsertLocal("unverified@example.com", /*verified=*/false, /*active=*/true);

  const http_client::Reply r =
      SignIn(UserInfo("g-300", "verified@example.com", true, "G", "Name", "https://pic/v"));
  EXPECT_EQ(r.Header("Location"), std::string(kBaseURL) + "/pl");  // the account's language
  SignIn(UserInfo("g-301", "unverified@example.com", true, "G", "Name", "https://pic/u"));

  for (const auto& [email, id] : std::vector<std::pair<std::string, std::string>>{
           {"verified@example.com", "g-300"}, {"unverified@example.com", "g-301"}}) {
    // Both accounts end up alike, linked and verified; the difference between them shows only in
    // the mails checked below.
    auto row = Customer(email);
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)["provider"].Text(), "google") << email;
    EXPECT_EQ((*row)["provider_id"].Text(), id) << email;
    EXPECT_TRUE((*row)["email_verified"].Bool()) << email;
    EXPECT_TRUE((*row)["is_active"].Bool()) << email;
    EXPECT_EQ((*row)["first_name"].Text(), "Lou") << email;  // names stay the account's
    EXPECT_EQ((*row)["password"].Text(), kHash) << email;
    // The password still signs in, the once-unverified account included.
    EXPECT_EQ(Login(email).status, 200) << email;
  }
  EXPECT_EQ(Count("norvo_customers"), 2);

  // The verified account's sign-in came first, so a mail for it would be the first one.
  auto mails = Mails(1);
  ASSERT_GE(mails.size(), 1u);
  EXPECT_NE(mails[0].data.find("unverified@example.com"), std::string::npos) << mails[0].data;
  // A new user is known to cause a mail, so the wait for two has something to end on after the
  // earlier sign-ins are done.
  SignIn(UserInfo("g-302", "barrier@example.com", true));
  mails = Mails(2);
  EXPECT_EQ(mails.size(), 2u);
}

TEST_F(GoogleSignIn, AnAccountLinkedToAnotherGoogleIdIsRelinked) {
  SignIn(UserInfo("g-400", "relink@example.com", true, "Re", "Link", "https://pic/a"));
  const int64_t id = (*Customer("relink@example.com"))["id"].Int64();
  // The ID g-401 is unknown, so the account is found by its address and its stored ID is replaced,
  // with no second account made.
  SignIn(UserInfo("g-401", "relink@example.com", true, "Re", "Link", "https://pic/b"));
  auto row = Customer("relink@example.com");
  ASSERT_TRUE(row);
  EXPECT_EQ((*row)["id"].Int64(), id);
  EXPECT_EQ((*row)["provider_id"].Text(), "g-401");
  EXPECT_EQ((*row)["avatar_url"].Text(), "https://pic/b");
  EXPECT_EQ(Count("norvo_customers"), 1);
}

TEST_F(GoogleSignIn, AnUnverifiedGoogleAddressIsRefused) {
  // Begin and Finish instead of SignIn, which would expect the redirect of a successful sign-in.
  const http_client::Reply r = Finish(Begin(UserInfo("g-5", "unsure@example.com", false)));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(ErrorText(r), "error.err_email_not_verified");
  auto cookies = Cookies(r);
  EXPECT_EQ(cookies.size(), 1u);  // only the cleared state cookie
  EXPECT_EQ(cookies["oauth_state"].value, "");
  EXPECT_FALSE(Customer("unsure@example.com"));
  EXPECT_TRUE(Logged("Google OAuth callback error: email not verified")) << Logs();
}

TEST_F(GoogleSignIn, LinkingLeavesADeactivatedAccountDeactivated) {
  InsertLocal("off@example.com", /*verified=*/true, /*active=*/false);
  // The flow itself still ends in the redirect and sets cookies; the deactivation takes effect
  // when the token is used, as the 403 below shows.
  const http_client::Reply r = SignIn(UserInfo("g-6", "off@example.com", true));
  auto row = Customer("off@example.com");
  ASSERT_TRUE(row);
  EXPECT_EQ((*row)["provider_id"].Text(), "g-6");
  EXPECT_FALSE((*row)["is_active"].Bool());
  // The deactivation still holds everywhere it is checked.
  const http_client::Reply me =
      Get("/api/v1/public/auth/me", "access_token=" + Cookies(r)["access_token"].value);
  EXPECT_EQ(me.status, 403);
  EXPECT_EQ(ErrorText(me), "user account is inactive");
  const http_client::Reply login = Login("off@example.com");
  EXPECT_EQ(login.status, 400);
  EXPECT_EQ(ErrorText(login), "error.err_user_inactive");
}

TEST_F(GoogleSignIn, AnAdministratorsDeactivationHoldsThroughGoogleSignIn) {
  InsertLocal("boss@example.com", /*verified=*/true, /*active=*/true);
  // The role is set before the login below, so the administrator's token is issued to an account
  // that already holds it.
  ASSERT_TRUE(db_.Pool()->Exec("UPDATE norvo_customers SET role = 'admin' WHERE email = ?",
                               {std::string("boss@example.com")}));
  InsertLocal("user@example.com", /*verified=*/true, /*active=*/true);
  auto token = [](const http_client::Reply& r) {
    return std::string(boost::json::parse(r.body).at("access_token").as_string());
  };
  const std::string boss = token(Login("boss@example.com"));
  const std::string user = token(Login("user@example.com"));
  // Shows that the token works beforehand, so the 403 after the deactivation can be put down to
  // the deactivation.
  ASSERT_EQ(Me({{"Authorization", "Bearer " + user}}).status, 200);

  const std::string id = std::to_string((*Customer("user@example.com"))["id"].Uint64());
  const http_client::Reply off =
      Do("POST", "/api/v1/restricted/admin/user/deactivate",
         {{"Authorization", "Bearer " + boss}, {"Content-Type", "application/json"}},
         R"({"id":)" + id + "}");
  ASSERT_EQ(off.status, 200) << off.body;
  // The same token, issued while the account was active, is refused at once and not just when it
  // expires.
  EXPECT_EQ(Me({{"Authorization", "Bearer " + user}}).status, 403);

  // Linking by e-mail, then the returning Google user: neither reactivates the account.
  for (int round = 0; round < 2; ++round) {
    // In round 0 g-9 is unknown and the account is found by its address; in round 1 the ID is
    // already linked. The two rounds thus take both ways to an existing account.
    const http_client::Reply r = SignIn(UserInfo("g-9", "user@example.com", true));
    EXPECT_FALSE((*Customer("user@example.com"))["is_active"].Bool()) << round;
    const http_client::Reply me =
        Get("/api/v1/public/auth/me", "access_token=" + Cookies(r)["access_token"].value);
    EXPECT_EQ(me.status, 403) << round;
  }
}

TEST_F(GoogleSignIn, GoogleFailuresAnswerWithTheCatalogueAndALogLine) {
  struct Case {
    std::string name;
    google_stub::TokenMode token;
    google_stub::Profile profile;
    int status;
    std::string key, log;
  };
  const std::string internal = "error.err_internal_server_error";
  // The first three rows fail in the exchange, the others at the profile. A 503 page is reported
  // as unreadable JSON, like the HTML page, and a missing verified_email counts as unverified: 400
  // instead of 500.
  const std::vector<Case> cases = {
      {"token refused", google_stub::TokenMode::kRefuse, UserInfo("g-7", "a@example.com", true),
       500, internal, "failed to exchange code: oauth2: cannot fetch token: status 400"},
      {"token garbage", google_stub::TokenMode::kGarbage, UserInfo("g-7", "a@example.com", true),
       500, internal, "failed to exchange code: oauth2: cannot parse token reply"},
      {"no access token", google_stub::TokenMode::kNoAccessToken,
       UserInfo("g-7", "a@example.com", true), 500, internal,
       "failed to exchange code: oauth2: server response missing access_token"},
      {"profile not JSON",
       google_stub::TokenMode::kNormal,
       {200, "<html>a@example.com</html>"},
       500,
       internal,
       "failed to fetch user info: json: "},
      {"profile error page",
       google_stub::TokenMode::kNormal,
       {503, "Service Unavailable"},
       500,
       internal,
       "failed to fetch user info: json: "},
      {"profile without id or e-mail",
       google_stub::TokenMode::kNormal,
       {200, R"({"verified_email":true,"name":"No One"})"},
       500,
       internal,
       "failed to fetch user info: the user information lacks id or email"},
      {"profile without verified_email",
       google_stub::TokenMode::kNormal,
       {200, R"({"id":"g-7","email":"a@example.com"})"},
       400,
       "error.err_email_not_verified",
       "email not verified"},
  };
  for (const Case& c : cases) {
    google_.SetTokenMode(c.token);
    const http_client::Reply r = Finish(Begin(c.profile));
    EXPECT_EQ(r.status, c.status) << c.name;
    // The client learns just the general key; the cause is found in the log line checked below.
    EXPECT_EQ(ErrorText(r), c.key) << c.name;
    EXPECT_EQ(r.Header("Location"), "") << c.name;
    EXPECT_TRUE(Logged("Google OAuth callback error: " + c.log)) << c.name << "\n" << Logs();
  }
  // Counted after the last row, so this covers them all: no failure, early or late in the flow,
  // leaves an account or a session behind.
  EXPECT_EQ(Count("norvo_customers"), 0);
  EXPECT_EQ(Count("norvo_refresh_tokens"), 0);
  // What Google sent and the client's secret stay out of the log.
  const std::string log = Logs();
  EXPECT_EQ(log.find(kSecret), std::string::npos) << log;
  EXPECT_EQ(log.find("ya29."), std::string::npos) << log;
  EXPECT_EQ(log.find("a@example.com"), std::string::npos) << log;
}

TEST_F(GoogleSignIn, ATokenEndpointThatHangsEndsAtTheTimeLimit) {
  const Flow flow = Begin(UserInfo("g-8", "hang@example.com", true));
  // Set after Begin, so the state and the code are already in hand and the exchange is what
  // stalls.
  google_.Hang(true);
  const http_client::Reply r = Finish(flow);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(ErrorText(r), "error.err_internal_server_error");
  // The expected text stops at the colon, which leaves the wording of the cause open.
  EXPECT_TRUE(Logged("Google OAuth callback error: failed to exchange code: ")) << Logs();
  // Other requests were served meanwhile and still are.
  EXPECT_EQ(Get("/health").status, 200);
}

TEST_F(GoogleSignIn, CookiesAreSecureOnlyInProduction) {
  // The name must match exactly: a capital letter or a suffix already makes it another
  // environment, without Secure.
  for (const auto& [environment, secure] : std::vector<std::pair<std::string, bool>>{
           {"production", true}, {"Production", false}, {"production-eu", false}}) {
    StartIn(environment);
    EXPECT_EQ(Cookies(Get(kLogin))["oauth_state"].Has("secure"), secure) << environment;
    const http_client::Reply done = SignIn(UserInfo("g-9", "secure@example.com", true));
    // Covers the cleared state cookie as well as the session's cookies, for each has to carry the
    // flag or lack it alike.
    for (const auto& [name, cookie] : Cookies(done)) {
      EXPECT_EQ(cookie.Has("secure"), secure) << environment << " " << name;
    }
  }
}

}  // namespace
}  // namespace e2e
