// Terms kept out of the machine's reach, through the real binary: an administrator's list for a
// shop and language pair, a translation that keeps its terms through a machine that changes
// every word, the memory shared only by texts sent alike, and a reply that loses a term refused.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "tests/e2e/admin_fixture.hpp"
#include "tests/support/gcloud/translation_stand_in.hpp"

namespace e2e {
namespace {

class TranslationTermsAPI : public AdminFixture {
 protected:
  void SetUp() override {
    AdminFixture::SetUp();
    // The same texts in shops 1 (with a list) and 2 (without).
    for (const char* shop : {"1", "2"}) {
      db_.Exec(std::string("INSERT INTO ps_product_lang (id_product, id_shop, id_lang, "
                           "description, description_short, link_rewrite, meta_description, "
                           "meta_title, name, available_now, available_later, `usage`) VALUES "
                           "(7, ") +
               shop +
               ", 1, '<p class=\"lead\">Acme mug <img alt=\"Acme\" src=\"a.png\"/></p>', "
               "'<p>Short</p>', 'mug', 'Meta', 'Title', 'Acme', 'Now', 'Later', '')");
    }
    stand_in_.WriteCredentials(dir_.path() / "service-account.json");
    stand_in_.SetTextTranslator(
        [](std::string_view content) { return gcloudtest::UpperCaseTranslation(content); });
    Start({{"GOOGLE_APPLICATION_CREDENTIALS", (dir_.path() / "service-account.json").string()},
           {"GOOGLE_CLOUD_PROJECT_ID", "proj-e2e"},
           {"GOOGLE_TRANSLATE_BASE_URL", stand_in_.BaseURL()}});
  }
  http_client::Reply Translate(const Headers& auth, int shop) {
    return Do("GET",
              "/api/v1/restricted/product-description/translate-product-description?productID=7&"
              "productShopID=" +
                  std::to_string(shop) + "&productFromLangID=1&productToLangID=2",
              auth);
  }
  http_client::Reply Put(const Headers& auth, const std::string& body,
                         const std::string& type = "application/json") {
    return Admin("POST", "/translation-terms/save", auth, body, type);
  }
  static boost::json::object Texts(const http_client::Reply& r) {
    return boost::json::parse(r.body).as_object();
  }

  gcloudtest::TranslationStandIn stand_in_;
};

constexpr const char* kList =
    R"({"shopID":1,"sourceLangID":1,"targetLangID":2,"terms":[{"term":"Acme"},)"
    R"({"term":"mug","translation":"kubek"}]})";

TEST_F(TranslationTermsAPI, AdministratorsKeepTheListsInTheirShopAndPair) {
  const Headers admin = AdminSignedIn("boss@shop.test");
  Person("clerk@shop.test", "Cle", "Rk");
  const Headers clerk = Bearer("clerk@shop.test");

  EXPECT_EQ(Put(clerk, kList).status, 403);
  EXPECT_EQ(Put(admin, "shopID=1", "application/x-www-form-urlencoded").status, 415);
  for (const char* bad : {
           R"({"sourceLangID":1,"targetLangID":2,"terms":[]})",  // no shop
           R"({"shopID":1,"sourceLangID":1,"targetLangID":2,"terms":[{"term":""}]})",
           R"({"shopID":1,"sourceLangID":1,"targetLangID":2,"terms":[{"term":"A"},{"term":"A"}]})",
           R"({"shopID":1,"sourceLangID":1,"targetLangID":2,"terms":[{"term":"A","x":1}]})",
           R"({"shopID":1,"sourceLangID":1,"targetLangID":2,"terms":[{"term":"A","translation":5}]})",
           "{",
       }) {
    EXPECT_EQ(Put(admin, bad).status, 400) << bad;
  }
  EXPECT_EQ(Count("norvo_translation_terms"), 0);

  const http_client::Reply saved = Put(admin, kList);
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(Texts(saved).at("message").as_string(), Text("admin.translation_terms_saved"));
  EXPECT_EQ(Texts(saved).at("count").as_int64(), 2);
  EXPECT_EQ(Count("norvo_admin_audit WHERE action = 'replace_translation_terms'"), 1);

  const auto list = Admin("GET", "/translation-terms?shopID=1&sourceLangID=1&targetLangID=2",
                          admin);
  ASSERT_EQ(list.status, 200) << list.body;
  EXPECT_EQ(boost::json::parse(list.body),
            boost::json::parse(R"({"terms":[{"term":"Acme","translation":null},)"
                               R"({"term":"mug","translation":"kubek"}]})"));
  EXPECT_EQ(Admin("GET", "/translation-terms?shopID=2&sourceLangID=1&targetLangID=2", admin).body,
            R"({"terms":[]})");
  EXPECT_EQ(Admin("GET", "/translation-terms?shopID=x&sourceLangID=1&targetLangID=2", admin).status,
            400);
  // Saving again replaces the list.
  ASSERT_EQ(Put(admin, R"({"shopID":1,"sourceLangID":1,"targetLangID":2,"terms":[]})").status,
            200);
  EXPECT_EQ(Count("norvo_translation_terms"), 0);
}

TEST_F(TranslationTermsAPI, TermsSurviveTheMachineAndKeyTheMemoryByWhatIsSent) {
  const Headers admin = AdminSignedIn("boss@shop.test");
  ASSERT_EQ(Put(admin, kList).status, 200);

  // The estimate counts what is sent: each kept element in place of its term (23 code points
  // for "Acme" (4) and "mug" (3) in the description, and for "Acme" as the name).
  const auto estimate = [&](int shop) {
    const http_client::Reply r =
        Do("POST", "/api/v1/restricted/translation-jobs/estimate",
           {admin[0], {"Content-Type", "application/json"}},
           R"({"shopID":)" + std::to_string(shop) +
               R"(,"fromLangID":1,"toLangID":2,"scope":"list","productIDs":[7],"write":"all"})");
    EXPECT_EQ(r.status, 200) << r.body;
    return r.status == 200 ? Texts(r).at("characters").as_int64() : 0;
  };
  EXPECT_EQ(estimate(1) - estimate(2), (23 - 4) + (23 - 3) + (23 - 4));
  EXPECT_TRUE(stand_in_.TranslateCalls().empty());

  const http_client::Reply kept = Translate(admin, 1);
  ASSERT_EQ(kept.status, 200) << kept.body;
  const boost::json::object t = Texts(kept);
  // The term kept, the fixed translation applied, the rest the machine's; the image's alt text
  // is sent as it is (not a text between tags), and this machine leaves attributes alone.
  EXPECT_EQ(std::string(t.at("description").as_string()),
            R"(<p class="lead">Acme kubek <img src="a.png" alt="Acme" /></p>)");
  EXPECT_EQ(std::string(t.at("name").as_string()), "Acme");
  EXPECT_EQ(std::string(t.at("meta_title").as_string()), "TITLE");
  ASSERT_EQ(stand_in_.TranslateCalls().size(), 1u);
  const std::string sent = stand_in_.TranslateCalls().front().contents.front();
  EXPECT_NE(sent.find(R"(<kept-term></kept-term> <kept-term></kept-term> <img alt="Acme">)"),
            std::string::npos)
      << sent;

  // The same texts in the shop without a list are sent again (their own memory keys), then
  // shared from the memory by every later request.
  const http_client::Reply plain = Translate(admin, 2);
  ASSERT_EQ(plain.status, 200) << plain.body;
  EXPECT_EQ(std::string(Texts(plain).at("name").as_string()), "ACME");
  EXPECT_EQ(stand_in_.TranslateCalls().size(), 2u);
  EXPECT_EQ(Translate(admin, 1).body, kept.body);
  EXPECT_EQ(Translate(admin, 2).body, plain.body);
  EXPECT_EQ(stand_in_.TranslateCalls().size(), 2u);
  EXPECT_EQ(Count("norvo_translation_memory"), 8 + 2);  // description and name differ

  // A reply that loses a kept element is refused, and nothing of it is remembered.
  ASSERT_EQ(Put(admin, R"({"shopID":1,"sourceLangID":1,"targetLangID":2,"terms":[{"term":"Short"}]})")
                .status,
            200);
  stand_in_.SetTextTranslator([](std::string_view content) {
    std::string text = gcloudtest::UpperCaseTranslation(content);
    const std::string element = "<kept-term></kept-term>";
    if (auto at = text.find(element); at != std::string::npos) text.erase(at, element.size());
    return text;
  });
  const http_client::Reply refused = Translate(admin, 1);
  EXPECT_EQ(refused.status, 503) << refused.body;
  EXPECT_EQ(stand_in_.TranslateCalls().size(), 3u);
  EXPECT_EQ(Count("norvo_translation_memory"), 8 + 2);
}

}  // namespace
}  // namespace e2e
