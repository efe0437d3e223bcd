// A whole product translation against the real database and the Cloud Translation stand-in.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "app/utils/responseErrors/response_errors.hpp"
#include "tests/app/service/productDescriptionService/fixture.hpp"

namespace pds_test {
namespace {

using Replacements = std::vector<std::pair<std::string, std::string>>;

// Applies the pairs in order, each to the result of the ones before it. Matching is by plain
// substring and by case: "Short" changes the text but not the "short" inside a wrapper's element
// name.
std::string Replace(std::string text, const Replacements& replacements) {
  for (const auto& [from, to] : replacements) {
    // The search goes on behind the inserted text, so a pair whose result holds its own key, such
    // as Title becoming a bold Title, still ends. `from` must not be empty: an empty key matches
    // everywhere and the loop would not stop.
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

// What the fixture's product sends: bare mark-up, alt texts, plain texts escaped.
const std::string kExpectedRequest =
    "\n<translation_of_product_description><p>Hello <a>friend</a></p><kept></kept>"
    "<img alt=\"mug\"></img>"
    "</translation_of_product_description>\n"
    "\n<translation_of_product_short_description><p>Short</p>"
    "</translation_of_product_short_description>\n"
    "\n<translation_of_product_meta_description>Meta &amp; more"
    "</translation_of_product_meta_description>\n"
    "\n<translation_of_product_meta_title>Title</translation_of_product_meta_title>\n"
    "\n<translation_of_product_name>Salt &amp; Pepper</translation_of_product_name>\n"
    "\n<translation_of_product_available_now>Now</translation_of_product_available_now>\n"
    "\n<translation_of_product_available_later>Later</translation_of_product_available_later>\n"
    "\n<translation_of_product_usage><p>Use<br></br>well</p></translation_of_product_usage>\n";

// No key may occur in an element name, or the reply would fail the structure check. The quotes
// around "mug" tie that pair to the alt attribute.
const Replacements kPolish = {
    {"Hello", "Witaj"}, {"friend", "przyjacielu"}, {"\"mug\"", "\"kubek\""}, {"Short", "Krótki"},
    {"more", "więcej"}, {"Title", "Tytuł"},        {"Salt", "Sól"},          {"Pepper", "Pieprz"},
    {"Now", "Teraz"},   {"Later", "Później"},      {"Use", "Używaj"},        {"well", "dobrze"},
};

class Translate : public ServiceTest {
 protected:
  void Translator(Replacements replacements) {
    // The pairs are captured by value, because the callback runs during a later service call, when
    // the parameter is gone.
    stand_in_.SetTranslator([replacements](const gcloudtest::TranslateCall& call) {
      return Replace(call.contents.front(), replacements);
    });
  }
};

TEST_F(Translate, SendsBareMarkupAndRebuildsEveryFieldAgainstItsSource) {
  Translator(kPolish);
  // After the first argument come product 7, shop 1, source language 1 and target language 2.
  auto pd = Srv().TranslateProductDescription(0, 7, 1, 1, 2);
  ASSERT_TRUE(pd) << pd.error().What();

  const auto calls = stand_in_.TranslateCalls();
  // All eight translated fields travel in one call, as one content. The assertion stops the test
  // here because the lines below index the list.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].parent, "projects/proj-1/locations/global");
  EXPECT_EQ(calls[0].target_language_code, "pl");
  EXPECT_EQ(calls[0].mime_type, "text/html");
  ASSERT_EQ(calls[0].contents.size(), 1u);
  EXPECT_EQ(calls[0].contents[0], kExpectedRequest);

  EXPECT_EQ(pd->ProductID, 7u);
  EXPECT_EQ(pd->ShopID, 1u);
  EXPECT_EQ(pd->LangID, 2u);
  // The request carried no class, href, style or src, so these come from the source; the alt text
  // did travel and is translated. The HTML comment went out as an empty kept element and returns
  // in the same place.
  EXPECT_EQ(pd->Description,
            "<p class=\"lead\">Witaj <a href=\"/shop\" style=\"color:red\">przyjacielu</a></p>"
            "<!-- note --><img src=\"m.png\" alt=\"kubek\" />");
  EXPECT_EQ(pd->DescriptionShort, "<p>Krótki</p>");
  EXPECT_EQ(pd->MetaDescription, "Meta & więcej");  // plain text comes back plain
  EXPECT_EQ(pd->MetaTitle, "Tytuł");
  EXPECT_EQ(pd->Name, "Sól & Pieprz");
  EXPECT_EQ(pd->AvailableNow, "Teraz");
  EXPECT_EQ(pd->AvailableLater, "Później");
  EXPECT_EQ(pd->Usage, "<p>Używaj<br />dobrze</p>");
  // Not translated: the source's.
  EXPECT_EQ(pd->LinkRewrite, "mug");
  EXPECT_EQ(pd->MetaKeywords, "mug, cup");
  EXPECT_EQ(pd->DeliveryInStock, "1 day");
  EXPECT_EQ(pd->DeliveryOutStock, "2 days");
  // Nothing stored, and the result passes the save check unchanged.
  EXPECT_EQ(Srv().GetProductDescription(0, 7, 1, 1)->Name, "Salt & Pepper");
  // Language 2 must still have no row. This has to run before the save below, which targets that
  // language.
  EXPECT_FALSE(Srv().GetProductDescription(0, 7, 1, 2));
  std::map<std::string, std::string> save;
  // The first entry spells out std::pair to fix the list's element type; the braced entries after
  // it convert to that type.
  for (const auto& [field, text] : {std::pair{"description", pd->Description},
                                    {"description_short", pd->DescriptionShort},
                                    {"usage", pd->Usage},
                                    {"name", pd->Name}}) {
    save[field] = text;
  }
  EXPECT_TRUE(Srv().SaveProductDescription(0, 7, 1, 2, save));
}

// The stand-in's fake translations (what scripts/run offers without Google) pass the structural
// check with every text marked; its broken reply never does.
TEST_F(Translate, StandInFakeTranslationsPassAndBrokenRepliesFail) {
  stand_in_.SetTextTranslator(gcloudtest::FakeTranslation);
  auto pd = Srv().TranslateProductDescription(0, 7, 1, 1, 2);
  ASSERT_TRUE(pd) << pd.error().What();
  // Every run of text gets a mark of its own, so the link splits the sentence into two marked
  // runs. The alt text stays "mug": an attribute that comes back unchanged is accepted.
  EXPECT_EQ(pd->Description,
            "<p class=\"lead\">[fake translation] Hello <a href=\"/shop\" style=\"color:red\">"
            "[fake translation] friend</a></p><!-- note --><img src=\"m.png\" alt=\"mug\" />");
  EXPECT_EQ(pd->Name, "[fake translation] Salt & Pepper");
  EXPECT_EQ(pd->Usage, "<p>[fake translation] Use<br />[fake translation] well</p>");

  // The same product and languages were translated just above, so that result is cleared first;
  // the second request must go out and meet the broken reply.
  ForgetTranslations();
  stand_in_.SetFaults(
      [](const gcloudtest::TranslateCall&, size_t) { return gcloudtest::Fault::Broken(); });
  auto broken = Srv().TranslateProductDescription(0, 7, 1, 1, 2);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(errors::Is(broken.error(), responseErrors::ErrAIBadOutput));
}

TEST_F(Translate, LanguageZeroIsTheLowestIdAndTheResultKeepsZero) {
  // The request names a real language, while the result reports the 0 that the caller asked for.
  auto pd = Srv().TranslateProductDescription(0, 7, 1, 1, 0);
  ASSERT_TRUE(pd) << pd.error().What();
  EXPECT_EQ(pd->LangID, 0u);
  EXPECT_EQ(stand_in_.TranslateCalls().at(0).target_language_code, "en");
  // An echo of the request rebuilds to the source itself, void elements written empty.
  EXPECT_EQ(pd->Name, "Salt & Pepper");
  EXPECT_EQ(pd->Usage, "<p>Use<br />well</p>");
}

// The seeded product 2 holds a comment inside a sentence. The translator sees the sentence on
// both sides of the comment and translates it as one; the comment stays where the source has it
// and neither half is repeated or left in English.
TEST_F(Translate, CommentInsideASentenceKeepsItsPlace) {
  std::ifstream seed(std::string(NORVO_SOURCE_DIR) + "/db/seed.sql");
  std::stringstream text;
  text << seed.rdbuf();
  db_.Exec(text.str());
  // One pair for each half, since the comment's placeholder stands between them in the request.
  // The first pair keeps its trailing space, which the expected text has in front of the comment.
  Translator({{"Turn the knob on top ", "Obróć pokrętło u góry, "},
              {"to set the grind.", "aby ustawić mielenie."}});
  auto pd = Srv().TranslateProductDescription(0, 2, 1, 1, 2);
  ASSERT_TRUE(pd) << pd.error().What();
  EXPECT_EQ(pd->Usage, "<p>Obróć pokrętło u góry, <!-- clockwise -->aby ustawić mielenie.</p>");
}

TEST_F(Translate, LargeDescriptionsComeBackWhole) {
  // 60 KB, near the most a TEXT column holds: tokenized on the CPU pool.
  db_.Exec(
      "UPDATE ps_product_lang SET description = REPEAT('<p class=\"c\">Hello <b>big</b> "
      "world</p>\n', 1500) WHERE id_product = 7");
  const std::string stored = Srv().GetProductDescription(0, 7, 1, 1)->Description;
  // One repeated paragraph is 40 bytes with its newline, so 1500 of them make 60,000, well above
  // the 32,768 asked for here.
  ASSERT_GT(stored.size(), 32u * 1024);
  Translator({{"Hello", "Witaj"}});
  auto pd = Srv().TranslateProductDescription(0, 7, 1, 1, 2);
  ASSERT_TRUE(pd) << pd.error().What();
  // "Hello" occurs in the text alone, so the same replacement on the stored value gives the
  // expected result. All else, the newlines between paragraphs included, must come back byte for
  // byte.
  EXPECT_EQ(pd->Description, Replace(stored, {{"Hello", "Witaj"}}));
}

TEST_F(Translate, FailuresBeforeAnythingIsSent) {
  // Here language 2 is the source, and product 7 has no row in it.
  auto missing_row = Srv().TranslateProductDescription(0, 7, 1, 2, 1);
  ASSERT_FALSE(missing_row);
  EXPECT_TRUE(errors::Is(missing_row.error(), responseErrors::ErrProductNotFound));
  EXPECT_EQ(responseErrors::GetErrorStatus(missing_row.error()), 404);

  for (uint64_t lang : {3u, 99u}) {  // deleted, unknown
    auto no_language = Srv().TranslateProductDescription(0, 7, 1, 1, lang);
    ASSERT_FALSE(no_language);
    // A missing target language keeps the database's own error and gives 500, unlike the missing
    // product row above, which gives 404.
    EXPECT_TRUE(errors::Is(no_language.error(), sql::ErrRecordNotFound));
    EXPECT_EQ(responseErrors::GetErrorStatus(no_language.error()), 500);
  }

  // A bare ampersand is not well-formed XHTML, so the source itself is refused.
  db_.Exec("UPDATE ps_product_lang SET description = '<p>a & b</p>' WHERE id_product = 7");
  auto invalid = Srv().TranslateProductDescription(0, 7, 1, 1, 2);
  ASSERT_FALSE(invalid);
  EXPECT_TRUE(errors::Is(invalid.error(), responseErrors::ErrInvalidXHTML));

  // Not even an access token was asked for: all the checks above come before the first contact
  // with the service.
  EXPECT_TRUE(stand_in_.TranslateCalls().empty());
  EXPECT_TRUE(stand_in_.TokenCalls().empty());
}

TEST_F(Translate, RepliesThatBreakTheStructureAreBadOutput) {
  // Each case edits an otherwise exact echo of the request, so the named break is the one
  // difference from a good reply. "Wrapper missing", for example, removes the opening tag and
  // leaves its closing tag behind.
  const std::pair<const char*, Replacements> cases[] = {
      {"renamed element", {{"<a>", "<b>"}, {"</a>", "</b>"}}},
      {"dropped element", {{"<a>", ""}, {"</a>", ""}}},
      {"added element", {{"<p>Short</p>", "<p><b>Short</b></p>"}}},
      {"reordered elements",
       {{"<p>Hello <a>friend</a></p><kept></kept><img alt=\"mug\"></img>",
         "<img alt=\"mug\"></img><kept></kept><p>Hello <a>friend</a></p>"}}},
      {"kept element dropped", {{"<kept></kept>", ""}}},
      {"element in a plain text", {{"Title", "<b>Title</b>"}}},
      {"wrapper missing", {{"<translation_of_product_usage>", ""}}},
      {"part not well-formed", {{"<p>Short</p>", "<p>Short"}}},
  };
  for (const auto& [name, replacements] : cases) {
    ForgetTranslations();
    Translator(replacements);
    auto pd = Srv().TranslateProductDescription(0, 7, 1, 1, 2);
    ASSERT_FALSE(pd) << name;
    EXPECT_TRUE(errors::Is(pd.error(), responseErrors::ErrAIBadOutput)) << name;
    EXPECT_EQ(responseErrors::GetErrorStatus(pd.error()), 503);
  }
  // Both bodies arrive with status 200 but hold no translation, one with an empty list and one
  // with no list. They must count as bad output too.
  for (const char* body : {R"({"translations":[]})", "{}"}) {
    stand_in_.SetReply(
        [body](const gcloudtest::TranslateCall&) { return http_stub::Reply::Json(200, body); });
    auto pd = Srv().TranslateProductDescription(0, 7, 1, 1, 2);
    ASSERT_FALSE(pd) << body;
    EXPECT_TRUE(errors::Is(pd.error(), responseErrors::ErrAIBadOutput)) << body;
  }
}

TEST_F(Translate, ServiceFailuresAreInternalErrors) {
  stand_in_.SetReply([](const gcloudtest::TranslateCall&) {
    return http_stub::Reply::Json(
        403, R"({"error":{"code":403,"message":"denied","status":"PERMISSION_DENIED"}})");
  });
  auto refused = Srv().TranslateProductDescription(0, 7, 1, 1, 2);
  ASSERT_FALSE(refused);
  // The message is built from the HTTP status and the body's "message" field. A refusal by the
  // service gives 500, where an unusable reply gives 503.
  EXPECT_EQ(refused.error().What(), "translateText: status 403: denied");
  EXPECT_EQ(responseErrors::GetErrorStatus(refused.error()), 500);

  config::GoogleTranslateConfig unreachable = Settings();
  unreachable.APIBaseURL = "http://127.0.0.1:1";
  // A second service is built because the changed address must be in its settings; it shares the
  // test's pool and so sees the same product.
  auto srv = productDescriptionService::NewProductDescriptionService(
                 unreachable, db::Database(db_.Pool()),
                 langsService::LangService(langs::LangsRepo(db::Database(db_.Pool()))))
                 .value();
  auto failed = srv.TranslateProductDescription(0, 7, 1, 1, 2);
  ASSERT_FALSE(failed);
  EXPECT_EQ(responseErrors::GetErrorStatus(failed.error()), 500);

  config::GoogleTranslateConfig no_project = Settings();
  no_project.ProjectID = "";
  // Construction succeeds with these settings too; the refusal comes from the translation call.
  auto empty = productDescriptionService::NewProductDescriptionService(
                   no_project, db::Database(db_.Pool()),
                   langsService::LangService(langs::LangsRepo(db::Database(db_.Pool()))))
                   .value()
                   .TranslateProductDescription(0, 7, 1, 1, 2);
  // Without a project machine translation is not configured: 503 with its own message.
  ASSERT_FALSE(empty);
  // Bad output is also a 503, so the error itself has to be checked to tell the two apart.
  EXPECT_TRUE(errors::Is(empty.error(), responseErrors::ErrTranslationNotConfigured));
  EXPECT_EQ(responseErrors::GetErrorStatus(empty.error()), 503);
}

}  // namespace
}  // namespace pds_test
