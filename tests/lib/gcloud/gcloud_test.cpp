// Service-account credentials, the token exchange with its cache, and the translateText call,
// against the local stand-in of Google's endpoints.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "lib/gcloud/credentials.hpp"
#include "lib/gcloud/token_source.hpp"
#include "lib/gcloud/translate.hpp"
#include "tests/support/gcloud/service_account.hpp"
#include "tests/support/gcloud/translation_stand_in.hpp"

namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class GcloudTest : public testing::Test {
 protected:
  void SetUp() override {
    file_ = std::filesystem::temp_directory_path() /
            ("gcloud-test-" + std::to_string(::getpid()) + ".json");
    stand_in_.WriteCredentials(file_);
  }
  void TearDown() override { std::filesystem::remove(file_); }

  gcloud::ServiceAccount Account() { return gcloud::ParseServiceAccount(ReadAll(file_)).value(); }
  std::shared_ptr<gcloud::TokenSource> Tokens() {
    return std::make_shared<gcloud::TokenSource>(
        Account(), gcloud::TokenOptions{.scopes = {std::string(gcloud::kCloudTranslationScope)}});
  }
  std::shared_ptr<gcloud::TranslationClient> Client() {
    return gcloud::TranslationClient::New(Tokens(), {.base_url = stand_in_.BaseURL() + "/"})
        .value();
  }

  gcloudtest::TranslationStandIn stand_in_;
  std::filesystem::path file_;
};

TEST(ServiceAccount, RefusesFilesWithoutUsableCredentials) {
  const auto key = gcloudtest::NewKey();
  const std::string good = gcloudtest::ServiceAccountJSON(key, "https://oauth2.example/token");
  auto without = [&](const char* member) {
    auto o = boost::json::parse(good).as_object();
    o.erase(member);
    return boost::json::serialize(o);
  };
  auto with = [&](const char* member, const char* value) {
    auto o = boost::json::parse(good).as_object();
    o[member] = value;
    return boost::json::serialize(o);
  };
  const std::pair<std::string, const char*> cases[] = {
      {"", "not JSON"},
      {"{\"type\": ", "not JSON"},
      {"[1]", "not a JSON object"},
      {with("type", "authorized_user"), "unsupported credentials type"},
      {without("client_email"), "client_email"},
      {without("private_key"), "private_key"},
      {without("token_uri"), "token_uri"},
      {with("private_key", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"),
       "unusable private_key"},
  };
  for (const auto& [json, want] : cases) {
    auto parsed = gcloud::ParseServiceAccount(json);
    ASSERT_FALSE(parsed) << json;
    EXPECT_NE(parsed.error().What().find(want), std::string::npos) << parsed.error().What();
  }
  auto parsed = gcloud::ParseServiceAccount(good);
  ASSERT_TRUE(parsed) << parsed.error().What();
  EXPECT_EQ(parsed->client_email, "translator@norvo-test.iam.gserviceaccount.com");
  EXPECT_EQ(parsed->token_uri, "https://oauth2.example/token");
  EXPECT_EQ(parsed->private_key, key.private_key_pem);
}

TEST_F(GcloudTest, ExchangesASignedAssertionAndCachesTheToken) {
  auto tokens = Tokens();
  auto first = tokens->Token();
  ASSERT_TRUE(first) << first.error().What();
  EXPECT_EQ(*first, "stand-in-token-1");
  EXPECT_EQ(tokens->Token().value(), "stand-in-token-1");

  const auto calls = stand_in_.TokenCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].accepted);
  EXPECT_EQ(calls[0].header.at("kid").as_string(), "test-key-1");
  EXPECT_EQ(calls[0].claims.at("iss").as_string(), "translator@norvo-test.iam.gserviceaccount.com");
  EXPECT_EQ(calls[0].claims.at("exp").as_int64() - calls[0].claims.at("iat").as_int64(), 3600);
}

TEST_F(GcloudTest, TokenCloseToItsExpiryIsExchangedAnew) {
  stand_in_.SetTokenLifetime(30);  // within the refresh margin
  auto tokens = Tokens();
  EXPECT_EQ(tokens->Token().value(), "stand-in-token-1");
  EXPECT_EQ(tokens->Token().value(), "stand-in-token-2");
}

TEST_F(GcloudTest, RefusedExchangeIsAnErrorAndNotCached) {
  stand_in_.RefuseTokens(true);
  auto tokens = Tokens();
  auto refused = tokens->Token();
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().What().find("status 400"), std::string::npos) << refused.error().What();
  stand_in_.RefuseTokens(false);
  EXPECT_TRUE(tokens->Token().has_value());
  EXPECT_EQ(stand_in_.TokenCalls().size(), 2u);
}

TEST_F(GcloudTest, ConcurrentCallersShareOneExchange) {
  stand_in_.SetTokenDelay(std::chrono::milliseconds(200));
  auto tokens = Tokens();
  std::vector<std::string> got(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&, i] { got[i] = tokens->Token().value_or("failed"); });
  }
  for (auto& t : threads) t.join();
  for (const auto& g : got) EXPECT_EQ(g, "stand-in-token-1");
  EXPECT_EQ(stand_in_.TokenCalls().size(), 1u);
}

TEST_F(GcloudTest, TranslateTextSendsTheMethodsFields) {
  stand_in_.SetTranslator([](const gcloudtest::TranslateCall&) { return "<p>Witaj</p>"; });
  auto reply = Client()->TranslateText({.parent = "projects/p-1/locations/global",
                                        .target_language_code = "pl",
                                        .mime_type = "text/html",
                                        .contents = {"<p>Hello</p>"}});
  ASSERT_TRUE(reply) << reply.error().What();
  ASSERT_EQ(reply->translations.size(), 1u);
  EXPECT_EQ(reply->translations[0].translated_text, "<p>Witaj</p>");

  const auto calls = stand_in_.TranslateCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].path, "/v3/projects/p-1/locations/global:translateText");
  EXPECT_EQ(calls[0].authorization, "Bearer stand-in-token-1");
  EXPECT_EQ(calls[0].parent, "projects/p-1/locations/global");
  EXPECT_EQ(calls[0].target_language_code, "pl");
  EXPECT_EQ(calls[0].mime_type, "text/html");
  EXPECT_EQ(calls[0].contents, std::vector<std::string>{"<p>Hello</p>"});
  EXPECT_EQ(calls[0].body.size(), 4u) << boost::json::serialize(calls[0].body);
}

TEST_F(GcloudTest, StandInFaultsChosenPerCall) {
  using gcloudtest::Fault;
  // The n-th call's fault; the calls after the table are translated.
  const std::vector<std::pair<Fault, std::string>> faults = {
      {Fault::TooManyRequests(), "status 429"},
      {Fault::ServerError(), "status 503"},
      {Fault::ServerError(500), "status 500"},
      {Fault::Slow(std::chrono::milliseconds(2000)), "timed out"},
  };
  stand_in_.SetFaults([&](const gcloudtest::TranslateCall&, size_t number) {
    return number <= faults.size() ? faults[number - 1].first : Fault{};
  });
  auto client = gcloud::TranslationClient::New(
                    Tokens(), {.base_url = stand_in_.BaseURL(),
                               .timeout = std::chrono::milliseconds(300)})
                    .value();
  const gcloud::TranslateTextRequest request{.parent = "projects/p/locations/global",
                                             .target_language_code = "pl",
                                             .mime_type = "text/html",
                                             .contents = {"<p>a</p>", "<p>b</p>"}};
  for (const auto& [fault, want] : faults) {
    auto failed = client->TranslateText(request);
    ASSERT_FALSE(failed) << want;
    EXPECT_NE(failed.error().What().find(want), std::string::npos) << failed.error().What();
  }
  // By default each content is echoed in a translation of its own.
  auto echoed = client->TranslateText(request);
  ASSERT_TRUE(echoed) << echoed.error().What();
  ASSERT_EQ(echoed->translations.size(), 2u);
  EXPECT_EQ(echoed->translations[1].translated_text, "<p>b</p>");

  stand_in_.SetFaults([](const gcloudtest::TranslateCall&, size_t) { return Fault::Broken(); });
  auto broken = client->TranslateText(request);
  ASSERT_TRUE(broken) << broken.error().What();
  EXPECT_EQ(broken->translations[0].translated_text, "<p><broken-reply></broken-reply>a</p>");
  EXPECT_EQ(stand_in_.TranslateCalls().size(), faults.size() + 2);
}

TEST(FakeTranslation, MarksEveryTextNodeAndKeepsTheMarkup) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Salt &amp; Pepper", "[fake translation] Salt &amp; Pepper"},
      {"\n<w><p>Hi <a>you</a></p></w>\n",
       "\n<w><p>[fake translation] Hi <a>[fake translation] you</a></p></w>\n"},
      {"<img alt=\"a > b\"></img> x", "<img alt=\"a > b\"></img> [fake translation] x"},
      {"<kept></kept>  ", "<kept></kept>  "},
  };
  for (const auto& [markup, want] : cases) EXPECT_EQ(gcloudtest::FakeTranslation(markup), want);
}

TEST_F(GcloudTest, RefusalsAndUnreachableServiceAreErrors) {
  stand_in_.SetReply([](const gcloudtest::TranslateCall&) {
    return http_stub::Reply::Json(
        403,
        R"({"error":{"code":403,"message":"Cloud Translation API has not been used","status":"PERMISSION_DENIED"}})");
  });
  const gcloud::TranslateTextRequest request{.parent = "projects/p/locations/global",
                                             .target_language_code = "pl",
                                             .mime_type = "text/html",
                                             .contents = {"x"}};
  auto refused = Client()->TranslateText(request);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().What(),
            "translateText: status 403: Cloud Translation API has not been used");

  auto unreachable =
      gcloud::TranslationClient::New(Tokens(), {.base_url = "http://127.0.0.1:1"}).value();
  EXPECT_FALSE(unreachable->TranslateText(request));

  auto no_project = Client()->TranslateText({.parent = "projects//locations/global",
                                             .target_language_code = "pl",
                                             .mime_type = "text/html",
                                             .contents = {"x"}});
  ASSERT_FALSE(no_project);
  EXPECT_NE(no_project.error().What().find("invalid parent"), std::string::npos);
  EXPECT_FALSE(gcloud::TranslationClient::New(Tokens(), {.base_url = "ftp://x"}));
}

// What a caller that retries reads off a failure: the refusal's status, a time-out, or a
// network failure.
TEST_F(GcloudTest, FailuresTellTheirStatusOrATimeOut) {
  const gcloud::TranslateTextRequest request{.parent = "projects/p/locations/global",
                                             .target_language_code = "pl",
                                             .mime_type = "text/html",
                                             .contents = {"x"}};
  for (int status : {429, 500, 503, 403}) {
    stand_in_.SetReply([status](const gcloudtest::TranslateCall&) {
      return http_stub::Reply::Json(status, R"({"error":{"message":"no"}})");
    });
    auto refused = Client()->TranslateText(request);
    ASSERT_FALSE(refused);
    EXPECT_EQ(gcloud::StatusOf(refused.error()).http_status, status);
    EXPECT_FALSE(gcloud::StatusOf(refused.error()).timed_out);
    EXPECT_FALSE(gcloud::StatusOf(refused.error()).network);
    // Still readable once a caller has wrapped it.
    EXPECT_EQ(gcloud::StatusOf(errors::Wrap("job item", refused.error())).http_status, status);
  }

  auto unreachable =
      gcloud::TranslationClient::New(Tokens(), {.base_url = "http://127.0.0.1:1"}).value();
  auto failed = unreachable->TranslateText(request);
  ASSERT_FALSE(failed);
  EXPECT_EQ(gcloud::StatusOf(failed.error()).http_status, 0);
  EXPECT_FALSE(gcloud::StatusOf(failed.error()).timed_out);
  EXPECT_TRUE(gcloud::StatusOf(failed.error()).network) << failed.error().What();

  stand_in_.SetReply({});
  auto slow = gcloud::TranslationClient::New(Tokens(), {.base_url = stand_in_.BaseURL(),
                                                        .timeout = std::chrono::milliseconds(300)})
                  .value();
  ASSERT_TRUE(slow->TranslateText(request));  // the token is fetched before the peer stalls
  stand_in_.server().Hang(true);
  auto timed_out = slow->TranslateText(request);
  stand_in_.server().Hang(false);
  ASSERT_FALSE(timed_out);
  EXPECT_TRUE(gcloud::StatusOf(timed_out.error()).timed_out) << timed_out.error().What();
  EXPECT_EQ(gcloud::StatusOf(timed_out.error()).http_status, 0);
  EXPECT_FALSE(gcloud::StatusOf(timed_out.error()).network);
}

}  // namespace
