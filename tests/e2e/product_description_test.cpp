// The product description endpoints of the real binary for a signed-in user, with the real
// database and the Cloud Translation stand-in; and its start-up with unusable Google credentials.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/e2e/auth_fixture.hpp"
#include "tests/e2e/norvo_process.hpp"
#include "tests/e2e/shipped_text.hpp"
#include "tests/support/gcloud/translation_stand_in.hpp"
#include "tests/support/testdb/languages.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

TEST(ProductDescriptionStartUp, EndsWithoutUsableCredentials) {
  ScratchDir dir;
  const std::string missing = (dir.path() / "missing.json").string();
  const std::string not_json = (dir.path() / "not-json.json").string();
  const std::string keyless = (dir.path() / "keyless.json").string();
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the service reads it. The missing file is never created.
  std::ofstream(not_json) << "{not json";
  // Valid JSON without a private_key, so it passes the parser and fails at the next check.
  std::ofstream(keyless) << R"({"type": "service_account", "client_email": "a@b.c",)"
                         << R"( "token_uri": "http://127.0.0.1:1/token"})";
  // Each text is the start of the expected message. The one for bad JSON stops after the colon,
  // where the parser's own words follow.
  const std::pair<std::string, std::string> cases[] = {
      {missing, "productDescriptionService: cannot read credentials file \"" + missing +
                    "\": open " + missing + ": No such file or directory"},
      {not_json,
       "productDescriptionService: cannot build Google credentials: credentials are "
       "not JSON: "},
      {keyless,
       "productDescriptionService: cannot build Google credentials: credentials lack "
       "private_key"},
  };
  for (const auto& [file, line] : cases) {
    Env env = BaseEnv(1);
    // Naming the file here keeps StartNorvo from adding a fresh, usable one.
    env.emplace_back("GOOGLE_APPLICATION_CREDENTIALS", file);
    proctest::Process p = StartNorvo(env, dir.path());
    // No status after 20 seconds means the service started in spite of the bad file, and the
    // ASSERT ends the test.
    auto status = p.Wait(20s);
    ASSERT_TRUE(status.has_value()) << file;
    EXPECT_TRUE(status->Exited());
    EXPECT_EQ(status->code, 1) << file;
    const std::string err = p.Stderr();
    // The line logger's prefix, then the message.
    const std::regex want("(^|\n)\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} " +
                          std::regex_replace(line, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"));
    // The message is matched as plain text: each character with a meaning in a regex gets a
    // backslash first, so the dot in missing.json matches a dot alone.
    EXPECT_TRUE(std::regex_search(err, want)) << err;
    EXPECT_EQ(err.find("Starting server"), std::string::npos) << err;
  }
}

// Product 7 of shop 1 in English (the languages are testdb::kLanguages).
constexpr std::string_view kProducts = R"sql(
INSERT INTO ps_product_lang (id_product, id_shop, id_lang, description, description_short,
  link_rewrite, meta_description, meta_keywords, meta_title, name, available_now,
  available_later, delivery_in_stock, delivery_out_stock, `usage`) VALUES
  (7, 1, 1, '<p class="lead">Hello <a href="/shop">friend</a><!-- keep --></p>', '<p>Short</p>',
   'mug', 'Meta', 'mug, cup', 'Title', 'Salt & Pepper', 'Now', 'Later', '1 day', '2 days', '');
)sql";

class ProductDescriptionAPI : public AuthService {
 protected:
  void SetUp() override {
    db_.Exec(testdb::kLanguages);
    db_.Exec(kProducts);
    stand_in_.WriteCredentials(dir_.path() / "service-account.json");
  }
  // The service with the stand-in for Google, and a signed-in user's cookie.
  void StartSignedIn(std::string translate_base = {}, Env extra = {}) {
    Env env{{"GOOGLE_APPLICATION_CREDENTIALS", (dir_.path() / "service-account.json").string()},
            {"GOOGLE_CLOUD_PROJECT_ID", "proj-e2e"},
            {"GOOGLE_TRANSLATE_BASE_URL",
             translate_base.empty() ? stand_in_.BaseURL() : translate_base}};
    // The extras go last and may repeat a name set above: the test without a project id adds an
    // empty GOOGLE_CLOUD_PROJECT_ID and relies on the later value counting.
    env.insert(env.end(), extra.begin(), extra.end());
    Start(env);
    Account("editor@shop.test");
    const http_client::Reply login = Login("editor@shop.test");
    // An ASSERT leaves this function but not the test, which would then go on with an empty
    // session and get 401 replies.
    ASSERT_EQ(login.status, 200) << login.body;
    session_ = {{"Cookie", "access_token=" + CookiesOf(login).Value("access_token")}};
  }
  http_client::Reply Api(const std::string& method, const std::string& path,
                         const std::string& body = {}) {
    Headers headers = session_;
    if (!body.empty()) headers.emplace_back("Content-Type", "application/json");
    return Do(method, "/api/v1/restricted/product-description/" + path, headers, body);
  }
  static boost::json::object Body(const http_client::Reply& r) {
    return boost::json::parse(r.body).as_object();
  }

  gcloudtest::TranslationStandIn stand_in_;
  Headers session_;
};

// Names the one row that kProducts inserts: product 7, shop 1, language 1.
const std::string kRow = "?productID=7&productShopID=1&productLangID=1";
// Ends at the equals sign so that a test can add the target language: kTranslate + "2" asks for
// Polish.
const std::string kTranslate =
    "translate-product-description?productID=7&productShopID=1&productFromLangID=1&"
    "productToLangID=";

TEST_F(ProductDescriptionAPI, NeedsASignedInUser) {
  StartSignedIn();
  // The account and the service exist, but the requests below carry no cookie, so the 401 is down
  // to that alone.
  session_.clear();
  EXPECT_EQ(Api("GET", "get-product-description" + kRow).status, 401);
  EXPECT_EQ(Api("POST", "save-product-description" + kRow, "{}").status, 401);
  EXPECT_EQ(Api("GET", kTranslate + "2").status, 401);
  EXPECT_TRUE(stand_in_.TranslateCalls().empty());
}

TEST_F(ProductDescriptionAPI, ReadsAndSavesAProductsTexts) {
  StartSignedIn();
  const http_client::Reply got = Api("GET", "get-product-description" + kRow);
  ASSERT_EQ(got.status, 200) << got.body;
  EXPECT_EQ(Body(got).at("name").as_string(), "Salt & Pepper");
  // The same number as the columns that kProducts fills. A column added to the reply or lost from
  // it changes the count.
  EXPECT_EQ(Body(got).size(), 15u);

  // In turn: a column that may not be edited, a field name in the wrong case, a br element left
  // open, and a number where text belongs. The same description with <br/> is accepted further
  // down.
  const std::pair<std::string, std::string> refused[] = {
      {R"({"link_rewrite":"x"})", Shipped("en", "error.err_bad_field")},
      {R"({"Name":"x"})", Shipped("en", "error.err_bad_field")},
      {R"({"description":"<p>a<br>b</p>"})", Shipped("en", "error.err_invalid_html")},
      {R"({"name":1})", Shipped("en", "error.err_invalid_body")},
  };
  for (const auto& [body, error] : refused) {
    const http_client::Reply r = Api("POST", "save-product-description" + kRow, body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(ErrorOf(r), error) << body;
  }

  const http_client::Reply saved = Api("POST", "save-product-description" + kRow,
                                       R"({"name":"Fish & Chips","description":"<p>a<br/>b</p>"})");
  EXPECT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(MessageOf(saved), Shipped("en", "product_description.successfully_updated_fields"));
  const auto after = Body(Api("GET", "get-product-description" + kRow));
  EXPECT_EQ(after.at("name").as_string(), "Fish & Chips");
  EXPECT_EQ(after.at("description").as_string(), "<p>a<br/>b</p>");
  // The save did not name this field, so it keeps its old value.
  EXPECT_EQ(after.at("meta_title").as_string(), "Title");

  // No such row exists yet. Reading it is a 404, but saving an empty object creates it, so the
  // second read finds an empty name.
  const std::string missing = "?productID=8&productShopID=1&productLangID=2";
  const http_client::Reply miss = Api("GET", "get-product-description" + missing);
  EXPECT_EQ(miss.status, 404);
  EXPECT_EQ(ErrorOf(miss), Shipped("en", "error.err_product_not_found"));
  EXPECT_EQ(Api("POST", "save-product-description" + missing, "{}").status, 200);
  EXPECT_EQ(Body(Api("GET", "get-product-description" + missing)).at("name").as_string(), "");
}

// Shared by the next two tests, which differ in one setting: the same body is refused by default
// and saved when the setting allows it.
const std::string kScript = R"({"description":"<p>a<script>alert(1)</script></p>"})";

TEST_F(ProductDescriptionAPI, ActiveContentIsRefusedByDefault) {
  StartSignedIn();
  const http_client::Reply r = Api("POST", "save-product-description" + kRow, kScript);
  EXPECT_EQ(r.status, 400);
  std::string message = Shipped("en", "error.err_element_not_allowed");
  // If the shipped text had no %s, find would return npos and replace would throw, so the test
  // fails either way.
  message.replace(message.find("%s"), 2, "script");  // the message names the element
  EXPECT_EQ(ErrorOf(r), message);
}

TEST_F(ProductDescriptionAPI, ActiveContentIsSavedWhenTheSettingAllowsIt) {
  StartSignedIn({}, {{"PRODUCT_TEXT_ALLOW_ACTIVE_CONTENT", "true"}});
  const http_client::Reply r = Api("POST", "save-product-description" + kRow, kScript);
  EXPECT_EQ(r.status, 200) << r.body;
}

TEST_F(ProductDescriptionAPI, SearchesProductsAndListsShops) {
  db_.Exec(
      "INSERT INTO ps_product_lang (id_product, id_shop, id_lang, link_rewrite, name) VALUES "
      "(8, 1, 1, '', '100% Mug'), (3, 2, 1, '', 'Other')");
  StartSignedIn({}, {{"PRODUCT_SHOP_NAMES", "1=Main shop"}});
  // %25 is an encoded percent sign. As a wildcard it would find product 7 too; taken literally it
  // finds just "100% Mug".
  const http_client::Reply found = Api("GET", "search?productShopID=1&productLangID=1&q=%25");
  ASSERT_EQ(found.status, 200) << found.body;
  EXPECT_EQ(found.body, R"({"items":[{"id_product":8,"name":"100% Mug","langs":[1]}],"count":1})");
  EXPECT_EQ(Api("GET", "search?productShopID=1&productLangID=1&limit=101").status, 400);
  const http_client::Reply shops = Api("GET", "shops");
  ASSERT_EQ(shops.status, 200) << shops.body;
  // Shop 2 comes from the product rows and has no entry in PRODUCT_SHOP_NAMES, so it is listed
  // with an empty name.
  EXPECT_EQ(shops.body,
            R"({"items":[{"id_shop":1,"name":"Main shop"},{"id_shop":2,"name":""}],"count":2})");
  session_.clear();
  EXPECT_EQ(Api("GET", "shops").status, 401);
}

TEST_F(ProductDescriptionAPI, TranslatesThroughCloudTranslation) {
  StartSignedIn();
  // Swaps two words and leaves the markup alone, as a translator would. Both words have to occur
  // in the text, because replace throws on a position of npos.
  stand_in_.SetTranslator([](const gcloudtest::TranslateCall& call) {
    std::string text = call.contents.front();
    for (auto [from, to] : {std::pair{"Hello", "Witaj"}, {"friend", "przyjacielu"}}) {
      text.replace(text.find(from), std::string_view(from).size(), to);
    }
    return text;
  });
  const http_client::Reply r = Api("GET", kTranslate + "2");
  ASSERT_EQ(r.status, 200) << r.body;
  const auto pd = Body(r);
  // The class, the href and the comment are back in place although they were not sent: the call
  // checked below carries a bare <a> and an empty <kept> element instead.
  EXPECT_EQ(pd.at("description").as_string(),
            "<p class=\"lead\">Witaj <a href=\"/shop\">przyjacielu</a><!-- keep --></p>");
  EXPECT_EQ(pd.at("id_lang").as_int64(), 2);
  EXPECT_EQ(pd.at("name").as_string(), "Salt & Pepper");

  const auto calls = stand_in_.TranslateCalls();
  // All the texts travel in one call and one string: the description and the name are both looked
  // for in contents[0].
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].parent, "projects/proj-e2e/locations/global");
  EXPECT_EQ(calls[0].target_language_code, "pl");
  EXPECT_EQ(calls[0].mime_type, "text/html");
  ASSERT_EQ(calls[0].contents.size(), 1u);
  EXPECT_NE(calls[0].contents[0].find("<translation_of_product_description><p>Hello <a>friend</a>"
                                      "<kept></kept></p></translation_of_product_description>"),
            std::string::npos)
      << calls[0].contents[0];
  // The name is escaped for sending as HTML, yet the reply above has a plain "&", so it is decoded
  // again on the way back.
  EXPECT_NE(calls[0].contents[0].find("Salt &amp; Pepper"), std::string::npos);
  EXPECT_EQ(stand_in_.TokenCalls().size(), 1u);
  EXPECT_TRUE(stand_in_.TokenCalls()[0].accepted);

  stand_in_.SetTranslator({});
  // Target language 0 is accepted: the text is sent with "en" as its target, and the reply keeps
  // the id 0 as asked.
  const http_client::Reply zero = Api("GET", kTranslate + "0");
  ASSERT_EQ(zero.status, 200) << zero.body;
  EXPECT_EQ(Body(zero).at("id_lang").as_int64(), 0);
  EXPECT_EQ(stand_in_.TranslateCalls().back().target_language_code, "en");
  EXPECT_EQ(stand_in_.TokenCalls().size(), 1u);  // the token is reused

  EXPECT_EQ(Api("GET", kTranslate + "9").status, 500);
  db_.Exec("DELETE FROM norvo_translation_memory");  // else the first answer is served from it
  // The answer lacks the elements the texts were sent in, so the service cannot take it apart.
  // That is a 503 with its own message, unlike the 500 for language 9.
  stand_in_.SetTranslator([](const gcloudtest::TranslateCall&) { return "<p>broken"; });
  const http_client::Reply broken = Api("GET", kTranslate + "2");
  EXPECT_EQ(broken.status, 503);
  EXPECT_EQ(ErrorOf(broken), Shipped("en", "error.err_openai_bad_output"));
}

// The single translation is refused, with nothing sent, past its account's characters of the
// hour (the first send of an hour goes whatever its size) and past the day's cap, each until its
// budget starts anew.
TEST_F(ProductDescriptionAPI, TheSingleTranslationIsHeldToTheAccountsHourAndTheDailyCap) {
  // One character an hour is less than any of the texts, so an account's second send is bound to
  // be refused. The daily cap is far above what the steps send, and is reached by setting the
  // count in the database.
  StartSignedIn(
      {}, {{"TRANSLATE_ACCOUNT_CHARS_PER_HOUR", "1"}, {"TRANSLATE_DAILY_CHAR_CAP", "1000000"}});
  // A copy, because session_ is replaced in each step below.
  const Headers editor = session_;
  Account("other@shop.test");
  const Headers other = {
      {"Cookie", "access_token=" + CookiesOf(Login("other@shop.test")).Value("access_token")}};
  struct Step {
    std::string name;
    Headers who;
    std::string target;
    int day_chars;  // the day's count set before the step; -1: as it is
    int status;
    std::string error;  // empty: none
    int longest_wait;   // Retry-After at most
  };
  // The steps build on each other and have to run in this order. The second asks for language 1,
  // since a repeat of language 2 could be answered from the translation memory without using the
  // budget. The third finds the day's count at the cap of 1000000; the fourth sets it back to 0.
  const Step steps[] = {
      {"the hour's first send", editor, "2", -1, 200, "", 0},
      {"the account's hour spent", editor, "1", -1, 429, "error.err_translation_account_budget",
       3600},
      {"the day spent", other, "1", 1000000, 429, "error.err_translation_budget", 86400},
      // The day's refusal reserved nothing in the other account's hour.
      {"another account, the day anew", other, "1", 0, 200, "", 0},
  };
  size_t sent = 0;
  for (const Step& step : steps) {
    if (step.day_chars >= 0) {
      // Changes the count under the running service, which has to read it from the database for
      // each request. CURDATE() makes it today's count, so it is not taken for an earlier day's.
      db_.Pool()->Exec("UPDATE norvo_translation_budget SET day = CURDATE(), day_chars = ?",
                       {step.day_chars});
    }
    session_ = step.who;
    const http_client::Reply r = Api("GET", kTranslate + step.target);
    EXPECT_EQ(r.status, step.status) << step.name << ": " << r.body;
    // Counts the calls expected so far. A refusal leaves it as it is, so the comparison below
    // shows that nothing was sent.
    if (step.status == 200) ++sent;
    EXPECT_EQ(stand_in_.TranslateCalls().size(), sent) << step.name;
    if (step.error.empty()) continue;
    EXPECT_EQ(ErrorOf(r), Shipped("en", step.error)) << step.name;
    // atoi gives 0 for a missing or unreadable header, which the lower bound of 1 then catches.
    const int wait = std::atoi(std::string(r.Header("Retry-After")).c_str());
    EXPECT_GE(wait, 1) << step.name;
    EXPECT_LE(wait, step.longest_wait) << step.name;
  }
}

TEST_F(ProductDescriptionAPI, UnreachableTranslationServiceIsAnInternalError) {
  // Nothing listens on port 1, and the credentials stay valid, so it is the translation call that
  // fails.
  StartSignedIn("http://127.0.0.1:1");
  const http_client::Reply r = Api("GET", kTranslate + "2");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(ErrorOf(r), Shipped("en", "error.err_internal_server_error"));
  // The client gets the general error text; the cause goes to the log, where an operator can find
  // it.
  EXPECT_TRUE(service_.process->WaitFor(proctest::Stream::kStdout, "translateText: ", 10s));
}

// Without usable credentials (the token exchange refuses the key, or no project id) a
// translation is a 503 that says so, not an internal error, and nothing is sent.
class TranslationNotConfigured : public ProductDescriptionAPI,
                                 public testing::WithParamInterface<bool> {};

TEST_P(TranslationNotConfigured, IsA503SayingSo) {
  // True has the token exchange refuse the key; false leaves the key good and empties the project
  // id.
  const bool refused_key = GetParam();
  stand_in_.RefuseTokens(refused_key);
  Env extra;
  if (!refused_key) extra.emplace_back("GOOGLE_CLOUD_PROJECT_ID", "");
  StartSignedIn({}, extra);
  const http_client::Reply r = Api("GET", kTranslate + "2");
  EXPECT_EQ(r.status, 503) << r.body;
  const std::string want = Shipped("en", "error.err_translation_not_configured");
  // Should the lookup hand back the key itself for a missing text, the comparison below could pass
  // without any real message. This rules that out.
  EXPECT_NE(want, "error.err_translation_not_configured");
  EXPECT_EQ(ErrorOf(r), want);
  EXPECT_TRUE(stand_in_.TranslateCalls().empty());
}

INSTANTIATE_TEST_SUITE_P(KeyRefusedOrNoProject, TranslationNotConfigured, testing::Bool());

}  // namespace
}  // namespace e2e
