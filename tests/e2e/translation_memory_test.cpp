// The translation memory through the real binary: a repeated single translation is served from
// it, the metrics show what it saved and the day's characters, and an administrator clears a
// language's memory.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "tests/e2e/admin_fixture.hpp"
#include "tests/support/gcloud/translation_stand_in.hpp"
#include "tests/support/metrics/sample.hpp"

namespace e2e {
namespace {

class TranslationMemoryAPI : public AdminFixture {
 protected:
  void SetUp() override {
    AdminFixture::SetUp();
    db_.Exec(
        "INSERT INTO ps_product_lang (id_product, id_shop, id_lang, description, "
        "description_short, link_rewrite, meta_description, meta_title, name, available_now, "
        "available_later, `usage`) VALUES (7, 1, 1, '<p class=\"lead\">Hello</p>', "
        "'<p>Short</p>', 'mug', 'Meta', 'Title', 'Salt & Pepper', 'Now', 'Later', '')");
    stand_in_.WriteCredentials(dir_.path() / "service-account.json");
    // The product's fields must arrive together in one content, because only the description
    // contains "Hello". For text without it, find returns npos and replace throws
    // std::out_of_range.
    stand_in_.SetTranslator([](const gcloudtest::TranslateCall& call) {
      std::string text = call.contents.front();
      text.replace(text.find("Hello"), 5, "Witaj");
      return text;
    });
    // Chosen before Start, which passes it to the service, and kept for Scrape.
    metrics_port_ = proctest::FreePort().value();
    Start({{"GOOGLE_APPLICATION_CREDENTIALS", (dir_.path() / "service-account.json").string()},
           {"GOOGLE_CLOUD_PROJECT_ID", "proj-e2e"},
           {"GOOGLE_TRANSLATE_BASE_URL", stand_in_.BaseURL()},
           {"TRANSLATE_DAILY_CHAR_CAP", "500000"},
           {"METRICS_PORT", std::to_string(metrics_port_)}});
  }
  // Waits up to 20 seconds for the metrics port to open. A failed request gives an empty string
  // instead of dereferencing an empty result.
  std::string Scrape() {
    EXPECT_TRUE(proctest::WaitForPort(metrics_port_, std::chrono::seconds(20)));
    auto scrape = http_client::Client(metrics_port_).Do("GET", "/metrics");
    return scrape ? scrape->body : "";
  }
  // Asks for the same product, shop and language pair each time, so only the state of the memory
  // can decide whether the cloud is called.
  http_client::Reply Translate(const Headers& auth) {
    return Do("GET",
              "/api/v1/restricted/product-description/translate-product-description?productID=7&"
              "productShopID=1&productFromLangID=1&productToLangID=2",
              auth);
  }
  // The content type is a parameter so that the test can also send a form body, which must be
  // refused with 415.
  http_client::Reply Clear(const Headers& auth, const std::string& body,
                           const std::string& type = "application/json") {
    return Admin("POST", "/translation-memory/clear", auth, body, type);
  }

  gcloudtest::TranslationStandIn stand_in_;
  uint16_t metrics_port_ = 0;
};

// The order of steps matters: the call count stays at 1 through the repeat and the refused clears,
// and reaches 2 only once a successful clear has emptied the memory.
TEST_F(TranslationMemoryAPI, RepeatedTranslationsComeFromTheMemoryUntilItIsCleared) {
  const Headers admin = AdminSignedIn("boss@shop.test");
  Person("clerk@shop.test", "Cle", "Rk");
  const Headers clerk = Bearer("clerk@shop.test");

  const http_client::Reply first = Translate(clerk);
  ASSERT_EQ(first.status, 200) << first.body;
  // The reply is searched as raw JSON, so the quotes around the class attribute appear with a
  // backslash before them.
  EXPECT_NE(first.body.find("<p class=\\\"lead\\\">Witaj</p>"), std::string::npos) << first.body;
  const http_client::Reply second = Translate(clerk);
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(second.body, first.body);
  EXPECT_EQ(stand_in_.TranslateCalls().size(), 1u);

  // The first sent all eight fields, the second took them from the memory: as many characters
  // each way as the shared day counts, which the gauge reads from the database.
  auto row = db_.Pool()->QueryRow(
      "SELECT IF(day = CURDATE(), day_chars, 0) FROM norvo_translation_budget");
  ASSERT_TRUE(row);
  const auto day = static_cast<double>((*row)[0].Int64());
  // The query gives 0 if the stored day is not today. Requiring more than 0 also keeps the
  // comparisons below from passing as 0 equals 0.
  ASSERT_GT(day, 0);
  const std::string m = Scrape();
  // Builds the full series name: single("fields", "cloud") reads
  // norvo_translation_fields_total{caller="single",from="cloud"}.
  const auto single = [&](const std::string& what, const std::string& from) {
    return metricstest::Value(
        m, "norvo_translation_" + what + R"(_total{caller="single",from=")" + from + "\"}");
  };
  EXPECT_EQ(single("fields", "cloud"), 8) << m;
  EXPECT_EQ(single("fields", "memory"), 8);
  EXPECT_EQ(single("characters", "cloud"), day);
  EXPECT_EQ(single("characters", "memory"), day);
  EXPECT_EQ(metricstest::Value(m, "norvo_translation_budget_day_characters"), day);
  EXPECT_EQ(metricstest::Sample(m, "norvo_translation_budget_daily_cap"), "500000");
  // The series nothing moved yet are there, at 0.
  EXPECT_EQ(metricstest::Sample(m, R"(norvo_translation_fields_total{caller="job",from="cloud"})"),
            "0");
  EXPECT_EQ(metricstest::Sample(m, R"(norvo_translation_budget_refusals_total{budget="daily_cap"})"),
            "0");
  EXPECT_EQ(metricstest::Sample(m, R"(norvo_translation_call_failures_total{reason="timeout"})"),
            "0");

  // The body is valid, so the 403 comes from the caller not being an administrator.
  EXPECT_EQ(Clear(clerk, R"({"langID":2})").status, 403);
  EXPECT_EQ(Clear(admin, "langID=2", "application/x-www-form-urlencoded").status, 415);
  // In turn: a zero ID, a string where a number belongs, a missing langID and malformed JSON.
  for (const char* bad : {R"({"langID":0})", R"({"langID":"2"})", R"({"id":2})", "{"}) {
    EXPECT_EQ(Clear(admin, bad).status, 400) << bad;
  }
  EXPECT_EQ(stand_in_.TranslateCalls().size(), 1u);
  // The refused clears removed nothing: the eight entries are still there, one for each field of
  // the single translation.
  EXPECT_EQ(Count("norvo_translation_memory"), 8);

  const http_client::Reply cleared = Clear(admin, R"({"langID":2})");
  ASSERT_EQ(cleared.status, 200) << cleared.body;
  const auto body = boost::json::parse(cleared.body).as_object();
  EXPECT_EQ(body.at("message").as_string(), Text("admin.translation_memory_cleared"));
  EXPECT_EQ(body.at("deleted").as_int64(), 8);
  EXPECT_EQ(Count("norvo_translation_memory"), 0);

  const http_client::Reply third = Translate(clerk);
  ASSERT_EQ(third.status, 200) << third.body;
  EXPECT_EQ(third.body, first.body);
  EXPECT_EQ(stand_in_.TranslateCalls().size(), 2u);
}

}  // namespace
}  // namespace e2e
