// The product editor's listings against the real database: every product of a shop with texts in
// any language, named in the open language, else the default one, else any; search by part of
// that name or an id, with % and _ as plain characters; paging; and the shops with their names.

#include <gtest/gtest.h>

#include <vector>

#include "app/service/productDescriptionService/product_search.hpp"
#include "tests/support/testdb/languages.hpp"
#include "tests/support/testdb/testdb.hpp"

namespace productDescriptionService {
namespace {

// Shop 1 holds six products in language 1, three of them also in language 2 and one only in
// language 2; another shop holds a look-alike.
constexpr std::string_view kProducts = R"sql(
INSERT INTO ps_product_lang (id_product, id_shop, id_lang, link_rewrite, name) VALUES
  (1, 1, 1, 'a', 'Stoneware Mug'),
  (2, 1, 1, 'b', 'Salt & Pepper mills'),
  (3, 1, 1, 'c', '100% cotton towel'),
  (4, 1, 1, 'd', 'Mug_2 holder'),
  (5, 1, 1, 'e', 'mUG, big! (it''s)'),
  (12, 1, 1, 'f', 'Tea'),
  (6, 1, 2, 'g', 'Kubek mug'),
  (1, 1, 2, 'i', 'Kubek kamionkowy'),
  (2, 1, 2, 'j', ''),
  (12, 1, 2, 'k', 'Herbata'),
  (7, 3, 1, 'h', 'Other shop mug');
)sql";

class Search : public testing::Test {
 protected:
  void SetUp() override { db_.Exec(kProducts); }
  std::vector<uint64_t> IDs(std::string_view q, uint64_t limit = 20, uint64_t offset = 0,
                            uint64_t* count = nullptr, uint64_t lang = 1) {
    auto found = Srv().SearchProducts(1, lang, q, limit, offset);
    if (!found) throw std::runtime_error(found.error().What());
    if (count != nullptr) *count = found->Count;
    std::vector<uint64_t> ids;
    for (const auto& p : found->Items) ids.push_back(p.ProductID);
    return ids;
  }
  ProductSearch& Srv() {
    if (!srv_) srv_.emplace(db::Database(db_.Pool()), std::map<uint64_t, std::string>{{1, "Main"}});
    return *srv_;
  }

  testdb::TestDatabase db_;
  std::optional<ProductSearch> srv_;
};

using IDList = std::vector<uint64_t>;

TEST_F(Search, ByPartOfANameOrAnID) {
  struct Case {
    const char* q;
    IDList want;
  } cases[] = {
      {"", {1, 2, 3, 4, 5, 6, 12}},  // every product of the shop, in any language
      {"mug", {1, 4, 5, 6}},         // any case, anywhere in the name
      {"MUG", {1, 4, 5, 6}},
      {"herbata", {}},  // the open language's name is the one searched
      {"ware m", {1}},
      {"12", {12}},   // the id; no name holds "12"
      {"2", {2, 4}},  // the id 2, and the name holding "2"
      {"%", {3}},     // % and _ match themselves
      {"_", {4}},
      {"0% c", {3}},
      {"!", {5}},  // so does the escape character
      {"it's", {5}},
      {"x' OR '1'='1", {}},
      {"tea ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(IDs(c.q), c.want) << c.q;
}

TEST_F(Search, PagesInIDOrderWithTheTotal) {
  uint64_t count = 0;
  EXPECT_EQ(IDs("", 2, 1, &count), (IDList{2, 3}));
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(IDs("", 20, 6, &count), (IDList{12}));
  EXPECT_EQ(IDs("", 20, 7, &count), IDList{});
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(IDs("mug", 0, 0, &count), IDList{});  // the count alone
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(IDs("kubek", 0, 0, &count, 2), IDList{});
  EXPECT_EQ(count, 2u);
}

TEST_F(Search, NamesInTheOpenLanguageElseTheDefaultElseAnyWithTheLanguagesOfEach) {
  db_.Exec(testdb::kLanguages);  // 1 is the default
  auto polish = Srv().SearchProducts(1, 2, "", 20, 0).value();
  const std::vector<ProductName> want{
      {1, "Kubek kamionkowy", {1, 2}},    {2, "Salt & Pepper mills", {1, 2}},  // empty: default's
      {3, "100% cotton towel", {1}},      {4, "Mug_2 holder", {1}},
      {5, "mUG, big! (it's)", {1}},       {6, "Kubek mug", {2}},
      {12, "Herbata", {1, 2}},
  };
  EXPECT_EQ(polish.Items, want);
  // An open language without texts: the default's names, and a product only in another language
  // by its name there.
  auto german = Srv().SearchProducts(1, 3, "mug", 20, 0).value();
  ASSERT_EQ(german.Items.size(), 4u);
  EXPECT_EQ(german.Items[0].Name, "Stoneware Mug");
  EXPECT_EQ(german.Items[3], (ProductName{6, "Kubek mug", {2}}));
}

TEST_F(Search, ShopsAreTheDistinctShopsWithTheirNames) {
  auto shops = Srv().ListShops();
  ASSERT_TRUE(shops) << shops.error().What();
  EXPECT_EQ(*shops, (std::vector<Shop>{{1, "Main"}, {3, ""}}));
}

TEST(ShopNames, IdEqualsName) {
  auto names = ParseShopNames({"1=Main shop", "2=", "30=A=B"});
  ASSERT_TRUE(names) << names.error().What();
  EXPECT_EQ(*names, (std::map<uint64_t, std::string>{{1, "Main shop"}, {2, ""}, {30, "A=B"}}));
  for (const char* bad : {"Main", "x=Main", "=Main", "-1=Main"}) {
    EXPECT_FALSE(ParseShopNames({bad})) << bad;
  }
}

TEST(ContainsPattern, EscapesTheLikeCharacters) {
  EXPECT_EQ(ContainsPattern(""), "%%");
  EXPECT_EQ(ContainsPattern("a%b_c!d"), "%a!%b!_c!!d%");
}

}  // namespace
}  // namespace productDescriptionService
