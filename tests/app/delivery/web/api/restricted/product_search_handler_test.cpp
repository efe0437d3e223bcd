// The search and shops endpoints in-process over the real database: parameters and their bounds
// (the first bad one decides), the default page, and the reply shapes.

#include "app/delivery/web/api/restricted/product_search_handler.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "tests/support/testdb/testdb.hpp"

namespace {

// Mounts just the search and shops routes on a bare application, so a request reaches them without
// passing a sign-in or language step.
class SearchHandler : public testing::Test {
 protected:
  void SetUp() override {
    // 25 products of shop 1 in language 1, one of shop 2.
    db_.Exec(
        "INSERT INTO ps_product_lang (id_product, id_shop, id_lang, link_rewrite, name) "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 25) "
        "SELECT i, 1, 1, '', CONCAT('Mug ', i) FROM n");
    // Product 1 now exists in both shops under different names. A search that ignored the shop
    // would count 26 rows instead of 25 for shop 1.
    db_.Exec(
        "INSERT INTO ps_product_lang (id_product, id_shop, id_lang, link_rewrite, name) "
        "VALUES (1, 2, 1, '', 'Kubek')");
    http::Group group = app_.MakeGroup("/pd");
    // Only shop 2 is given a display name, so the shops test can see both a configured name and
    // the empty one.
    restricted::ProductSearchHandlerRoutes(
        group, restricted::ProductSearchHandler(
                   std::make_shared<const productDescriptionService::ProductSearch>(
                       db::Database(db_.Pool()), std::map<uint64_t, std::string>{{2, "Outlet"}})));
  }
  // Takes the part of the target after /pd/ and returns status and parsed body. The body is parsed
  // whatever the status, so a reply that isn't JSON throws and fails the test.
  std::pair<int, boost::json::value> Get(std::string target) {
    http::Request req;
    req.method = "GET";
    req.target = "/pd/" + std::move(target);
    http::Response res = app_.Test(std::move(req));
    return {res.status, boost::json::parse(res.body)};
  }

  testdb::TestDatabase db_;
  http::App app_;
};

TEST_F(SearchHandler, BadParametersAreBadAttributes) {
  const char* bad[] = {
      "search?productLangID=1",                             // shop missing
      "search?productShopID=&productLangID=1",              // shop empty
      "search?productShopID=1&productLangID=1x",            // language not a number
      "search?productShopID=1&productLangID=1&limit=101",   // above the most
      "search?productShopID=1&productLangID=1&limit=-1",    // negative
      "search?productShopID=1&productLangID=1&limit=ten",   // not a number
      "search?productShopID=1&productLangID=1&offset=-5",   // negative
      "search?productShopID=1&productLangID=1&q=%FF",       // not UTF-8
      "search?productShopID=x&productLangID=1&limit=1000",  // the first bad one decides
  };
  for (const char* target : bad) {
    const auto [status, body] = Get(target);
    EXPECT_EQ(status, 400) << target;
    EXPECT_EQ(boost::json::serialize(body), R"({"error":"error.err_bad_attribute"})") << target;
  }
}

// Here count is the number of matches before paging, while items is the size of the page. With
// limit 100 and offset 20, 25 matches leave 25 - 20 = 5 items starting at id 21. "mug 2" matches 2
// and 20 to 25 without regard to case, so count stays 7 although the page stops at 3. Empty limit
// and offset values act as if they were absent.
TEST_F(SearchHandler, PagesOfAtMostLimitWithTheTotal) {
  struct Case {
    const char* target;
    size_t items;
    uint64_t first;
    uint64_t count;
  } cases[] = {
      {"search?productShopID=1&productLangID=1", 20, 1, 25},  // default limit
      {"search?productShopID=1&productLangID=1&limit=&offset=", 20, 1, 25},
      {"search?productShopID=1&productLangID=1&limit=100&offset=20", 5, 21, 25},
      {"search?productShopID=1&productLangID=1&q=mug%202&limit=3", 3, 2, 7},  // 2, 20-25
      {"search?productShopID=1&productLangID=1&q=7", 2, 7, 2},                // id 7, and "Mug 17"
      {"search?productShopID=1&productLangID=1&offset=99", 0, 0, 25},
  };
  for (const auto& c : cases) {
    const auto [status, body] = Get(c.target);
    ASSERT_EQ(status, 200) << c.target << ": " << boost::json::serialize(body);
    const auto& items = body.at("items").as_array();
    EXPECT_EQ(items.size(), c.items) << c.target;
    EXPECT_EQ(body.at("count").to_number<uint64_t>(), c.count) << c.target;
    // An offset past the end gives an empty page but still the full count, so there is no first
    // item to compare.
    if (!items.empty()) {
      EXPECT_EQ(items[0].at("id_product").to_number<uint64_t>(), c.first) << c.target;
    }
  }
  // The same product id in shop 2 answers with that shop's name, and langs holds the one language
  // it has a row for.
  const auto [status, body] = Get("search?productShopID=2&productLangID=1&q=kub");
  EXPECT_EQ(boost::json::serialize(body),
            R"({"items":[{"id_product":1,"name":"Kubek","langs":[1]}],"count":1})");
}

TEST_F(SearchHandler, ShopsWithTheirDisplayNames) {
  // The 26 rows collapse to one entry per shop. Shop 1 has no configured name and is still listed,
  // with an empty one.
  const auto [status, body] = Get("shops");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(boost::json::serialize(body),
            R"({"items":[{"id_shop":1,"name":""},{"id_shop":2,"name":"Outlet"}],"count":2})");
}

}  // namespace
