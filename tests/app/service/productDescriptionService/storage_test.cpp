// Reading and saving a product's texts against the real database.

#include <gtest/gtest.h>

#include <fstream>

#include "app/utils/responseErrors/response_errors.hpp"
#include "tests/app/service/productDescriptionService/fixture.hpp"

namespace pds_test {
namespace {

using Updates = std::map<std::string, std::string>;

// Joins n copies of part. The string constructor that repeats a character takes a single char, and
// "ó" is two bytes in UTF-8, so 128 copies make 128 characters in 256 bytes.
std::string Repeat(std::string_view part, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += part;
  return out;
}

// Builds on the languages and the English texts of product 7 that ServiceTest inserts. The helpers
// read through the service and not by SQL, so they see what a caller would see.
class Storage : public ServiceTest {
 protected:
  // Used to show that a refused save has not created a row.
  bool RowExists(uint64_t product, uint64_t shop, uint64_t lang) {
    return Srv().GetProductDescription(1, product, shop, lang).has_value();
  }
  // The row of product and language in shop 1 after a save of updates.
  model::ProductDescription Saved(uint64_t product, uint64_t lang, const Updates& updates) {
    // EXPECT and not ASSERT, because ASSERT returns from the function without a value and so works
    // only in functions that return void.
    EXPECT_TRUE(Srv().SaveProductDescription(1, product, 1, lang, updates));
    return Srv().GetProductDescription(1, product, 1, lang).value();
  }
};

TEST_F(Storage, ReadsEveryColumnAndNullTextsAsEmpty) {
  // Names only the keys and two texts, so the remaining columns are left to their defaults and the
  // read has to turn a missing text into an empty string.
  db_.Exec(
      "INSERT INTO ps_product_lang (id_product, id_shop, id_lang, link_rewrite, name)"
      " VALUES (0, 2, 1, 'r', 'n')");
  // The row of product 7 in shop 1 and language 1 comes from the fixture.
  auto pd = Srv().GetProductDescription(1, 7, 1, 1);
  ASSERT_TRUE(pd) << pd.error().What();
  EXPECT_EQ(pd->Name, "Salt & Pepper");
  EXPECT_EQ(pd->DeliveryOutStock, "2 days");
  EXPECT_EQ(pd->Usage, "<p>Use<br/>well</p>");

  auto sparse = Srv().GetProductDescription(1, 0, 2, 1);  // id 0 is an id like any other
  ASSERT_TRUE(sparse) << sparse.error().What();
  EXPECT_EQ(sparse->ProductID, 0u);
  EXPECT_EQ(sparse->ShopID, 2u);
  EXPECT_EQ(sparse->LinkRewrite, "r");
  EXPECT_EQ(sparse->Description, "");
  EXPECT_EQ(sparse->Usage, "");
}

TEST_F(Storage, MissingRowIsProductNotFound) {
  // Product 7 exists, but only in language 1. A missing language row is reported in the same way
  // as a missing product.
  auto pd = Srv().GetProductDescription(1, 7, 1, 2);
  ASSERT_FALSE(pd);
  EXPECT_TRUE(errors::Is(pd.error(), responseErrors::ErrProductNotFound));
  EXPECT_EQ(responseErrors::GetErrorStatus(pd.error()), 404);
}

// A save is all or nothing: every field is checked before anything is written, so one bad field
// also holds back the good ones beside it.
TEST_F(Storage, RefusedSavesWriteNothing) {
  // The lengths lie just past the limits. 513 times "ó" is one character over the 512 of
  // meta_description. The description is 3 + 65533 + 4 = 65540 bytes, over the 65,535 its column
  // holds. In the last case both fields are too long and only one is named.
  struct Case {
    const char* name;
    Updates updates;
    const errors::Error& want;
    // Left null where the case does not check the error's arguments.
    const char* field = nullptr;  // that the error names
  } cases[] = {
      {"column that is not updatable", {{"link_rewrite", "x"}}, responseErrors::ErrBadField},
      {"one bad key among good ones",
       {{"name", "N"}, {"delivery_in_stock", "x"}},
       responseErrors::ErrBadField},
      {"case matters", {{"Name", "N"}}, responseErrors::ErrBadField},
      {"unclosed br", {{"description", "<p>a<br>b</p>"}}, responseErrors::ErrInvalidXHTML},
      {"bare ampersand in short description",
       {{"description_short", "a & b"}},
       responseErrors::ErrInvalidXHTML},
      {"broken usage beside a good name",
       {{"name", "N"}, {"usage", "<p>"}},
       responseErrors::ErrInvalidXHTML},
      // Longer than the column: names the field.
      {"name of 129 characters", {{"name", std::string(129, 'n')}}, responseErrors::ErrFieldTooLong,
       "name"},
      {"meta_description of 513 two-byte characters",
       {{"meta_description", Repeat("ó", 513)}},
       responseErrors::ErrFieldTooLong,
       "meta_description"},
      {"available_later of 256", {{"available_later", std::string(256, 'a')}},
       responseErrors::ErrFieldTooLong, "available_later"},
      {"description over 65,535 bytes",
       {{"description", "<p>" + std::string(65533, 'd') + "</p>"}},
       responseErrors::ErrFieldTooLong,
       "description"},
      {"the first too long field in table order",
       {{"usage", std::string(70000, 'u')}, {"meta_title", std::string(129, 't')}},
       responseErrors::ErrFieldTooLong,
       "meta_title"},
  };
  for (const auto& c : cases) {
    // Each case is tried twice: here on product 9, which has no row, and further down on product
    // 7, which has one. The first shows that a refusal creates nothing, the second that it changes
    // nothing.
    auto saved = Srv().SaveProductDescription(1, 9, 1, 1, c.updates);
    ASSERT_FALSE(saved) << c.name;
    EXPECT_TRUE(errors::Is(saved.error(), c.want)) << c.name << ": " << saved.error().What();
    if (c.field != nullptr) {
      // The error carries the field's key as its only argument.
      EXPECT_EQ(saved.error().Args(), std::vector<std::string>{c.field}) << c.name;
    }
    EXPECT_FALSE(RowExists(9, 1, 1)) << c.name;
    ASSERT_FALSE(Srv().SaveProductDescription(1, 7, 1, 1, c.updates)) << c.name;
  }
  // Two of the cases pair the valid name "N" with a bad field. Had any part of them been written,
  // the name read here would no longer be the fixture's.
  EXPECT_EQ(Srv().GetProductDescription(1, 7, 1, 1)->Name, "Salt & Pepper");
}

TEST_F(Storage, SavesExactlyTheNamedFields) {
  // The values are chosen to show that they are stored as given: a reference that must not be
  // resolved, an empty text, a bare ampersand in a plain field, and a quote with SQL after it that
  // has to arrive as data.
  const Updates updates{{"description", "<p>a<br/>b&nbsp;c</p>"},
                        {"meta_title", ""},
                        {"name", "Fish & Chips"},  // no check on plain texts
                        {"available_later", "'); DROP TABLE ps_product_lang; --"}};
  ASSERT_TRUE(Srv().SaveProductDescription(1, 7, 1, 1, updates));
  auto pd = Srv().GetProductDescription(1, 7, 1, 1).value();
  EXPECT_EQ(pd.Description, "<p>a<br/>b&nbsp;c</p>");
  // The fixture's title was "Title", so an empty value overwrites the old text and is not taken as
  // a field left out.
  EXPECT_EQ(pd.MetaTitle, "");
  EXPECT_EQ(pd.Name, "Fish & Chips");
  EXPECT_EQ(pd.AvailableLater, "'); DROP TABLE ps_product_lang; --");
  // Untouched columns keep their texts.
  EXPECT_EQ(pd.DescriptionShort, "<p>Short</p>");
  EXPECT_EQ(pd.MetaDescription, "Meta & more");
  EXPECT_EQ(pd.LinkRewrite, "mug");
  EXPECT_EQ(pd.Usage, "<p>Use<br/>well</p>");
}

// The other side of the length limits: each value fills its column exactly.
TEST_F(Storage, ValuesAsLongAsTheirColumnsAreSaved) {
  // The name is 128 characters in 256 bytes and would fail if bytes were counted. The usage text
  // is 3 + 65528 + 4 = 65535 bytes.
  const Updates updates{{"name", Repeat("ó", 128)},  // characters, not bytes
                        {"meta_description", std::string(512, 'm')},
                        {"usage", "<p>" + std::string(65528, 'u') + "</p>"}};
  ASSERT_TRUE(Srv().SaveProductDescription(1, 7, 1, 1, updates));
  auto pd = Srv().GetProductDescription(1, 7, 1, 1).value();
  EXPECT_EQ(pd.Name, updates.at("name"));
  // The full size shows that nothing was cut off on the way to the column or back.
  EXPECT_EQ(pd.Usage.size(), 65535u);
}

// Without the setting, XHTML texts must pass the allow-list; with it, the check is the XHTML
// check alone. Plain texts are never checked, and stored texts are read and translated as they
// are.
TEST_F(Storage, ActiveContentOnlyWithTheSetting) {
  // The mark-up in name must not matter, since that is a plain field; only the onclick in usage
  // may cause the refusal.
  const Updates active{{"usage", R"t(<p onclick="alert(1)">x</p>)t"}, {"name", "<script>"}};
  auto refused = Srv().SaveProductDescription(1, 9, 1, 1, active);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(errors::Is(refused.error(), responseErrors::ErrAttributeNotAllowed));
  EXPECT_EQ(refused.error().Args(), std::vector<std::string>{"onclick"});
  EXPECT_FALSE(RowExists(9, 1, 1));

  // A second service on the same database, made with the setting as its last argument. Srv()
  // leaves that argument out and so keeps the strict check.
  auto permissive = productDescriptionService::NewProductDescriptionService(
      Settings(), db::Database(db_.Pool()),
      langsService::LangService(langs::LangsRepo(db::Database(db_.Pool()))), true);
  ASSERT_TRUE(permissive);
  ASSERT_TRUE(permissive->SaveProductDescription(1, 9, 1, 1, active));
  // The setting lifts the allow-list only: an unclosed p is still refused.
  EXPECT_FALSE(permissive->SaveProductDescription(1, 9, 1, 1, {{"usage", "<p>"}}));

  // Written by SQL because the strict service would refuse this text in a save.
  db_.Exec(R"(UPDATE ps_product_lang SET description = '<p>Hi<script>alert(1)</script></p>'
              WHERE id_product = 7)");
  EXPECT_EQ(Srv().GetProductDescription(1, 7, 1, 1)->Description,
            "<p>Hi<script>alert(1)</script></p>");
  // Translates from language 1 to language 2 with the strict service. The script element has to
  // come through the cleaning, the reply and the rebuilding unchanged.
  auto translated = Srv().TranslateProductDescription(1, 7, 1, 1, 2);
  ASSERT_TRUE(translated) << translated.error().What();
  EXPECT_EQ(translated->Description, "<p>Hi<script>alert(1)</script></p>");
}

TEST_F(Storage, SaveCreatesAMissingRow) {
  // A save without any field still creates the row, and 0 is accepted as a product id.
  ASSERT_TRUE(Srv().SaveProductDescription(1, 0, 3, 2, {}));
  auto empty = Srv().GetProductDescription(1, 0, 3, 2);
  ASSERT_TRUE(empty) << empty.error().What();
  // Only the shop and the language are set. The product id 0 equals the default, so the comparison
  // also proves that every text of the new row is empty.
  model::ProductDescription want;
  want.ShopID = 3;
  want.LangID = 2;
  EXPECT_EQ(*empty, want);

  // Product 8 has no row in any language, so nothing can be copied and the name stays empty.
  ASSERT_TRUE(Srv().SaveProductDescription(1, 8, 1, 2, {{"usage", "<p>u</p>"}}));
  auto created = Srv().GetProductDescription(1, 8, 1, 2).value();
  EXPECT_EQ(created.Usage, "<p>u</p>");
  EXPECT_EQ(created.Name, "");
}

// A new language row is usable in the shop's address: its slug from its own name, and the four
// texts no save changes from the default language's row (or the row a job translates from).
TEST_F(Storage, ANewLanguageRowGetsItsSlugAndTheDefaultLanguagesOtherTexts) {
  // Language 2 has no row for product 7 yet, so this save creates one and takes the other texts
  // from the English row of the fixture.
  const auto created = Saved(7, 2, {{"name", "Kubek żółty"}});
  EXPECT_EQ(created.Name, "Kubek żółty");
  EXPECT_EQ(created.LinkRewrite, "kubek-zolty");
  EXPECT_EQ(created.MetaKeywords, "mug, cup");
  EXPECT_EQ(created.DeliveryInStock, "1 day");
  EXPECT_EQ(created.DeliveryOutStock, "2 days");

  // Without a name of its own the slug is the source row's; an existing row keeps its four texts.
  EXPECT_EQ(Saved(7, 3, {{"meta_title", "Becher"}}).LinkRewrite, "mug");
  // The new name would give inny-kubek, but the slug is made only when a row is created, so the
  // product's address stays the same after a rename.
  EXPECT_EQ(Saved(7, 2, {{"name", "Inny kubek"}}).LinkRewrite, "kubek-zolty");

  // Through a caller's transaction, from the row it names.
  db_.Exec("UPDATE ps_product_lang SET meta_keywords = 'kubek' WHERE id_product = 7 AND id_lang = 2");
  auto pool = db_.Pool();
  // The last argument names language 2 as the source. Its keywords have just been set to "kubek",
  // which tells a copy from the Polish row apart from one of the English row with "mug, cup".
  ASSERT_TRUE(Srv().SaveProductDescriptionIn(*pool, 0, 7, 1, 4, {{"name", "Tasse"}}, 2));
  auto fromPolish = Srv().GetProductDescription(1, 7, 1, 4).value();
  EXPECT_EQ(fromPolish.LinkRewrite, "tasse");
  EXPECT_EQ(fromPolish.MetaKeywords, "kubek");
  // The English text again, now at second hand: the Polish row got it from the English one when it
  // was created.
  EXPECT_EQ(fromPolish.DeliveryInStock, "1 day");

  // No source row: those texts stay empty.
  const auto alone = Saved(9, 2, {{"name", "Łyżka"}});
  // The slug needs only the row's own name, so it is made even where there is no row to copy from.
  EXPECT_EQ(alone.LinkRewrite, "lyzka");
  EXPECT_EQ(alone.MetaKeywords, "");
}

TEST_F(Storage, WithoutDatabaseEveryCallIsADatabaseError) {
  // No database and no translation client. Reading and saving must come back with an error before
  // they need either of them.
  productDescriptionService::ProductDescriptionService srv(
      db::Database(), nullptr, langsService::LangService(langs::LangsRepo(db::Database())));
  auto pd = srv.GetProductDescription(1, 7, 1, 1);
  ASSERT_FALSE(pd);
  EXPECT_TRUE(pd.error().What().starts_with("database error: ")) << pd.error().What();
  // With no fields there is nothing to refuse beforehand, so the error can only come from the
  // missing database.
  auto saved = srv.SaveProductDescription(1, 7, 1, 1, {});
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().What().starts_with("database error: "));
}

// A plain TEST without the fixture, since the service must fail on its credentials before it needs
// a database.
TEST(NewProductDescriptionService, UnusableCredentialsGiveTheStartUpLines) {
  const auto dir = std::filesystem::temp_directory_path();
  // The process id keeps test runs that go on at the same time from writing each other's files.
  const auto not_json = dir / ("pds-not-json-" + std::to_string(::getpid()));
  const auto keyless = dir / ("pds-keyless-" + std::to_string(::getpid()));
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the service reads it.
  std::ofstream(not_json) << "not json";
  std::ofstream(keyless) << R"({"type":"service_account","client_email":"a@b","token_uri":"x"})";
  struct Case {
    std::string file;
    // Only the beginning of the message. For the empty path it stops after the colon, so the
    // system's own wording is left open.
    std::string want;
  } cases[] = {
      {"/nonexistent/creds.json",
       "productDescriptionService: cannot read credentials file \"/nonexistent/creds.json\": open "
       "/nonexistent/creds.json: No such file or directory"},
      {"", "productDescriptionService: cannot read credentials file \"\": "},
      {not_json.string(),
       "productDescriptionService: cannot build Google credentials: credentials "
       "are not JSON"},
      {keyless.string(),
       "productDescriptionService: cannot build Google credentials: credentials lack private_key"},
  };
  for (const auto& c : cases) {
    // The braces fill the settings in the order of Settings() above: credentials file, project and
    // base address. Only the file matters here, as each case fails while loading it.
    auto srv = productDescriptionService::NewProductDescriptionService(
        {c.file, "p", ""}, db::Database(),
        langsService::LangService(langs::LangsRepo(db::Database())));
    ASSERT_FALSE(srv) << c.file;
    EXPECT_TRUE(srv.error().What().starts_with(c.want)) << srv.error().What();
  }
  std::filesystem::remove(not_json);
  std::filesystem::remove(keyless);
}

}  // namespace
}  // namespace pds_test
