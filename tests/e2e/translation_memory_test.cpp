// The translation memory through the real binary: a repeated single translation is served from
// it, and an administrator clears a language's memory.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "tests/e2e/admin_fixture.hpp"
#include "tests/support/gcloud/translation_stand_in.hpp"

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
    stand_in_.SetTranslator([](const gcloudtest::TranslateCall& call) {
      std::string text = call.contents.front();
      text.replace(text.find("Hello"), 5, "Witaj");
      return text;
    });
    Start({{"GOOGLE_APPLICATION_CREDENTIALS", (dir_.path() / "service-account.json").string()},
           {"GOOGLE_CLOUD_PROJECT_ID", "proj-e2e"},
           {"GOOGLE_TRANSLATE_BASE_URL", stand_in_.BaseURL()}});
  }
  http_client::Reply Translate(const Headers& auth) {
    return Do("GET",
              "/api/v1/restricted/product-description/translate-product-description?productID=7&"
              "productShopID=1&productFromLangID=1&productToLangID=2",
              auth);
  }
  http_client::Reply Clear(const Headers& auth, const std::string& body,
                           const std::string& type = "application/json") {
    return Admin("POST", "/translation-memory/clear", auth, body, type);
  }

  gcloudtest::TranslationStandIn stand_in_;
};

TEST_F(TranslationMemoryAPI, RepeatedTranslationsComeFromTheMemoryUntilItIsCleared) {
  const Headers admin = AdminSignedIn("boss@shop.test");
  Person("clerk@shop.test", "Cle", "Rk");
  const Headers clerk = Bearer("clerk@shop.test");

  const http_client::Reply first = Translate(clerk);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_NE(first.body.find("<p class=\\\"lead\\\">Witaj</p>"), std::string::npos) << first.body;
  const http_client::Reply second = Translate(clerk);
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(second.body, first.body);
  EXPECT_EQ(stand_in_.TranslateCalls().size(), 1u);

  EXPECT_EQ(Clear(clerk, R"({"langID":2})").status, 403);
  EXPECT_EQ(Clear(admin, "langID=2", "application/x-www-form-urlencoded").status, 415);
  for (const char* bad : {R"({"langID":0})", R"({"langID":"2"})", R"({"id":2})", "{"}) {
    EXPECT_EQ(Clear(admin, bad).status, 400) << bad;
  }
  EXPECT_EQ(stand_in_.TranslateCalls().size(), 1u);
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
