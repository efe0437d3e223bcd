// Floods of one kind of outgoing call beside another: unauthenticated Google callbacks (any
// client can set the state cookie) against a token endpoint that stalls or refuses slowly, while
// a signed-in user's product translation goes to Cloud Translation. Each kind has its own offload
// share, made small here so that a CI-sized flood overflows the Google one.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/e2e/auth_fixture.hpp"
#include "tests/support/gcloud/translation_stand_in.hpp"
#include "tests/support/google/google.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr char kCallback[] =
    "/api/v1/public/auth/google/callback?state=s&code=x";

// Beside the seed's two languages, 1 en and 2 pl: product 3 of shop 1 in English.
constexpr std::string_view kProduct = R"sql(
INSERT INTO ps_product_lang (id_product, id_shop, id_lang, description, description_short,
  link_rewrite, meta_description, meta_keywords, meta_title, name, available_now,
  available_later, delivery_in_stock, delivery_out_stock, `usage`) VALUES
  (3, 1, 1, '<p>A cup</p>', '', 'cup', '', '', '', 'Cup', '', '', '', '', '');
)sql";

std::string Seed() {
  std::ifstream in(std::string(NORVO_SOURCE_DIR) + "/db/seed.sql");
  return {std::istreambuf_iterator<char>(in), {}};
}

class Flood : public AuthService {
 protected:
  void SetUp() override {
    db_.Exec(Seed());
    db_.Exec(kProduct);
    translation_.WriteCredentials(dir_.path() / "service-account.json");
    translation_.SetTranslator([](const gcloudtest::TranslateCall& call) {
      std::string text = call.contents.front();
      return text.replace(text.find("A cup"), 5, "Kubek");
    });
  }

  void StartWithSmallShares(Env extra = {}) {
    Env env = {{"OAUTH_GOOGLE_CLIENT_ID", "client-flood"},
           {"OAUTH_GOOGLE_CLIENT_SECRET", "secret-flood"},
           {"OAUTH_GOOGLE_TOKEN_URL", google_.TokenURL()},
           {"OAUTH_GOOGLE_USERINFO_URL", google_.UserInfoURL()},
           {"GOOGLE_APPLICATION_CREDENTIALS", (dir_.path() / "service-account.json").string()},
           {"GOOGLE_CLOUD_PROJECT_ID", "proj-flood"},
           {"GOOGLE_TRANSLATE_BASE_URL", translation_.BaseURL()},
           {"SERVER_GOOGLE_THREADS", "4"},
           {"SERVER_GOOGLE_QUEUE", "16"},
           {"SERVER_TRANSLATE_THREADS", "4"},
           {"SERVER_TRANSLATE_QUEUE", "16"},
           {"SERVER_BLOCKING_THREADS", "4"},
           {"SERVER_OFFLOAD_QUEUE", "16"}};
    Override(env, std::move(extra));
    Start(env);
    Account("editor@shop.test");
    const http_client::Reply login = Login("editor@shop.test");
    ASSERT_EQ(login.status, 200) << login.body;
    session_ = {{"Cookie", "access_token=" + CookiesOf(login).Value("access_token")}};
  }

  // The flood: every callback sent at once on a connection of its own, none waited for.
  std::vector<http_client::Client> SendCallbacks(int n) {
    std::vector<http_client::Client> clients;
    clients.reserve(n);
    for (int i = 0; i < n; ++i) {
      clients.emplace_back(service_.port, "127.0.0.1", 60s);
      EXPECT_TRUE(clients.back().Send("GET", kCallback, {{"Cookie", "oauth_state=s"}}));
    }
    return clients;
  }

  http_client::Reply Translate() {
    return Do("GET",
              "/api/v1/restricted/product-description/translate-product-description?productID=3&"
              "productShopID=1&productFromLangID=1&productToLangID=2",
              session_);
  }

  google_stub::Google google_{"client-flood", "secret-flood"};
  gcloudtest::TranslationStandIn translation_;
  Headers session_;
};

TEST_F(Flood, ATranslationSucceedsWhileCallbacksFillTheirShare) {
  struct Case {
    const char* name;
    int callbacks;
    bool hang;  // else refused after 0.3 s
  } cases[] = {{"stalled token endpoint", 64, true}, {"slowly refusing endpoint", 300, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    google_.Hang(c.hang);
    google_.SetTokenMode(google_stub::TokenMode::kRefuse);
    google_.SetTokenDelay(c.hang ? 0ms : 300ms);
    StartWithSmallShares();
    std::vector<http_client::Client> flood = SendCallbacks(c.callbacks);
    // The share's queue is full: the callbacks beyond it are being refused.
    ASSERT_TRUE(service_.process->WaitFor(proctest::Stream::kStderr,
                                          "google sign-in pool: queue full", 60s))
        << Logs();

    const http_client::Reply r = Translate();
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(boost::json::parse(r.body).at("description").as_string(), "<p>Kubek</p>");
    EXPECT_EQ(Logs().find("translation pool: queue full"), std::string::npos);

    if (!c.hang) {
      // Every callback ends, refused by the queue or by the endpoint.
      for (auto& client : flood) {
        auto reply = client.Read();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->status, 500);
      }
    }
    google_.Hang(false);
  }
}

// One client address gets only so many callbacks, counted before the code goes to Google; another
// address is not held back by it.
TEST_F(Flood, CallbacksAreLimitedPerClientAddress) {
  google_.SetTokenMode(google_stub::TokenMode::kRefuse);
  StartWithSmallShares(
      {{"SERVER_TRUSTED_PROXIES", "127.0.0.1"}, {"AUTH_THROTTLE_GOOGLE_CALLBACKS", "3"}});
  auto callback = [&](const std::string& client) {
    return Do("GET", kCallback, {{"Cookie", "oauth_state=s"}, {"X-Forwarded-For", client}});
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(callback("198.51.100.1").status, 500);  // code refused
  const http_client::Reply refused = callback("198.51.100.1");
  EXPECT_EQ(refused.status, 429);
  // Its message in English, since this database has the seed's languages.
  EXPECT_EQ(ErrorOf(refused), "Too many attempts; please wait a while and try again");
  EXPECT_FALSE(refused.Header("Retry-After").empty());
  EXPECT_EQ(google_.Requests(google_stub::Google::kTokenPath).size(), 3u);
  EXPECT_EQ(callback("198.51.100.2").status, 500);
  EXPECT_EQ(google_.Requests(google_stub::Google::kTokenPath).size(), 4u);
}

}  // namespace
}  // namespace e2e
