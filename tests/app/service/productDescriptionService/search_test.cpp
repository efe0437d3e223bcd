// The product editor's listings against the real database: search by part of a name or an id,
// with % and _ as plain characters, paging, and the shops with their display names.

#include <gtest/gtest.h>

#include <vector>

#include "app/service/productDescriptionService/product_search.hpp"
#include "tests/support/testdb/testdb.hpp"

namespace productDescriptionService {
namespace {

// Shop 1 in language 1 holds six products; other shops and languages hold look-alikes.
constexpr std::string_view kProducts = R"sql(
INSERT INTO ps_product_lang (id_product, id_shop, id_lang, link_rewrite, name) VALUES
  (1, 1, 1, 'a', 'Stoneware Mug'),
  (2, 1, 1, 'b', 'Salt & Pepper mills'),
  (3, 1, 1, 'c', '100% cotton towel'),
  (4, 1, 1, 'd', 'Mug_2 holder'),
  (5, 1, 1, 'e', 'mUG, big! (it''s)'),
  (12, 1, 1, 'f', 'Tea'),
  (6, 1, 2, 'g', 'Kubek mug'),
  (7, 3, 1, 'h', 'Other shop mug');
)sql";

class Search : public testing::Test {
 protected:
  void SetUp() override { db_.Exec(kProducts); }
  std::vector<uint64_t> IDs(std::string_view q, uint64_t limit = 20, uint64_t offset = 0,
                            uint64_t* count = nullptr) {
    auto found = Srv().SearchProducts(1, 1, q, limit, offset);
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
      {"", {1, 2, 3, 4, 5, 12}},  // every product of the shop and language
      {"mug", {1, 4, 5}},         // any case, anywhere in the name
      {"MUG", {1, 4, 5}},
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
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(IDs("", 20, 5, &count), (IDList{12}));
  EXPECT_EQ(IDs("", 20, 6, &count), IDList{});
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(IDs("mug", 0, 0, &count), IDList{});  // the count alone
  EXPECT_EQ(count, 3u);
  auto page = Srv().SearchProducts(1, 1, "Stone", 20, 0).value();
  ASSERT_EQ(page.Items.size(), 1u);
  EXPECT_EQ(page.Items[0], (ProductName{1, "Stoneware Mug"}));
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
