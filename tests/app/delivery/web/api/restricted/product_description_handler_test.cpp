// The three product description endpoints in-process: parameter parsing, body binding and
// replies, over the real database and the Cloud Translation stand-in. The signed-in user is put
// in place as the authentication step would.

#include "app/delivery/web/api/restricted/product_description_handler.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "app/utils/responseErrors/response_errors.hpp"
#include "tests/app/service/productDescriptionService/fixture.hpp"

namespace {

using restricted::ParseID;

// The accepted range is that of a signed 64-bit number, and a negative one is kept as its bit
// pattern: -1 becomes 2^64-1 and the lowest value becomes 2^63. One past the signed maximum is
// refused although it would fit the unsigned result. One leading sign and leading zeros are fine;
// a second sign, a space or trailing text is not.
TEST(ParseID, SignedDecimalAsTheSame64Bits) {
  struct Case {
    const char* text;
    std::optional<uint64_t> want;
  } cases[] = {
      {"1", 1},
      {"+5", 5},
      {"0", 0},
      {"-0", 0},
      {"007", 7},
      {"-1", UINT64_MAX},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", uint64_t{1} << 63},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"12a", std::nullopt},
      {"a", std::nullopt},
      {"+-1", std::nullopt},
      {"--1", std::nullopt},
      {"+", std::nullopt},
      {" 1", std::nullopt},
      {"1.0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseID(c.text), c.want) << c.text;
}

// The body is held parsed, so tests compare members instead of raw text.
struct Reply {
  int status = 0;
  boost::json::value body;
};

// One row of a table: the request to send and the status and error key expected back. The name is
// printed on failure, since the rows of a table share one assertion.
struct RequestCase {
  const char* name;
  std::string method;
  std::string target;
  std::string body;
  std::string content_type;
  int status;
  std::string error;
};

class Handler : public pds_test::ServiceTest {
 protected:
  // The override replaces the base set-up, so it has to be called explicitly, and before Srv() is
  // used to build the handler.
  void SetUp() override {
    ServiceTest::SetUp();
    // Registered ahead of the routes so that it runs before them. It captures the fixture and
    // reads signed_in_ on each request, which lets a test change the flag after set-up. Without a
    // user it still passes the request on, leaving the refusal to the handlers.
    app_.Use([this](http::Ctx& c) {
      if (signed_in_) c.Locals<uint64_t>("userID", 42);
      return c.Next();
    });
    http::Group group = app_.MakeGroup("/pd");
    restricted::ProductDescriptionHandlerRoutes(
        group,
        restricted::ProductDescriptionHandler(
            std::make_shared<const productDescriptionService::ProductDescriptionService>(Srv())));
  }

  // Sends one request through the app and parses the answer. A reply that is not JSON makes the
  // parse throw, which fails the test.
  Reply Call(std::string method, std::string target, std::string body = {},
             std::string content_type = "application/json") {
    http::Request req;
    req.method = std::move(method);
    req.target = "/pd/" + target;
    req.body = std::move(body);
    // The header goes out only along with a body, so the content type in a row with an empty body
    // has no effect.
    if (!req.body.empty()) req.headers.emplace_back("Content-Type", std::move(content_type));
    http::Response res = app_.Test(std::move(req));
    return {res.status, boost::json::parse(res.body)};
  }
  // The array size is deduced from the argument, so a table can grow without a count to keep in
  // step. The checks do not stop at the first failing row.
  template <size_t N>
  void ExpectReplies(const RequestCase (&cases)[N]) {
    for (const auto& c : cases) {
      const Reply r = Call(c.method, c.target, c.body, c.content_type);
      EXPECT_EQ(r.status, c.status) << c.name;
      EXPECT_EQ(Error(r), c.error) << c.name;
    }
  }
  // Gives a placeholder when there is no error member, so a request that unexpectedly succeeds
  // shows up as a readable mismatch instead of an exception.
  static std::string Error(const Reply& r) {
    return r.body.is_object() && r.body.as_object().contains("error")
               ? std::string(r.body.at("error").as_string())
               : std::string("(no error member)");
  }

  http::App app_;
  bool signed_in_ = true;
};

TEST_F(Handler, GetAnswersTheRecordWithAllFifteenMembersInOrder) {
  const Reply r =
      Call("GET", "get-product-description?productID=7&productShopID=1&productLangID=1");
  ASSERT_EQ(r.status, 200) << boost::json::serialize(r.body);
  std::vector<std::string> keys;
  // Boost.JSON objects iterate in insertion order, which after parsing is the order in the text,
  // so comparing the key lists also checks the order of the members.
  for (const auto& m : r.body.as_object()) keys.emplace_back(m.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id_product", "id_shop", "id_lang", "description",
                                            "description_short", "link_rewrite", "meta_description",
                                            "meta_keywords", "meta_title", "name", "available_now",
                                            "available_later", "delivery_in_stock",
                                            "delivery_out_stock", "usage"}));
  EXPECT_EQ(r.body.at("id_product").as_int64(), 7);
  EXPECT_EQ(r.body.at("name").as_string(), "Salt & Pepper");
}

TEST_F(Handler, RefusedRequests) {
  // The rows with a bad id on save carry a valid {} body, so it is the ids that are refused. The
  // later save rows have good ids and reach the checks on the body, the field names and the
  // markup. An unknown target language counts as a server error, unlike a missing one, which is a
  // bad attribute.
  const RequestCase cases[] = {
      {"productID missing", "GET", "get-product-description?productShopID=1&productLangID=1", "",
       "", 400, "error.err_bad_attribute"},
      {"productID empty", "GET", "get-product-description?productID=&productShopID=1", "", "", 400,
       "error.err_bad_attribute"},
      {"productID with letters", "GET", "get-product-description?productID=7x", "", "", 400,
       "error.err_bad_attribute"},
      {"no such row", "GET", "get-product-description?productID=7&productShopID=1&productLangID=9",
       "", "", 404, "error.err_product_not_found"},
      {"shop id bad on save", "POST", "save-product-description?productID=7&productShopID=x", "{}",
       "application/json", 400, "error.err_bad_attribute"},
      {"member not a text", "POST",
       "save-product-description?productID=7&productShopID=1&productLangID=1", R"({"name": 5})",
       "application/json", 400, "error.err_invalid_body"},
      {"malformed JSON", "POST",
       "save-product-description?productID=7&productShopID=1&productLangID=1", R"({"name": )",
       "application/json", 400, "error.err_invalid_body"},
      {"content type not bound", "POST",
       "save-product-description?productID=7&productShopID=1&productLangID=1", "name=x",
       "text/plain", 400, "error.err_invalid_body"},
      {"field not updatable", "POST",
       "save-product-description?productID=7&productShopID=1&productLangID=1",
       R"({"link_rewrite": "x"})", "application/json", 400, "error.err_bad_field"},
      {"not XHTML", "POST", "save-product-description?productID=7&productShopID=1&productLangID=1",
       R"({"description": "<p>a<br>b</p>"})", "application/json", 400, "error.err_invalid_html"},
      {"translate: to-language bad", "GET",
       "translate-product-description?productID=7&productShopID=1&productFromLangID=1", "", "", 400,
       "error.err_bad_attribute"},
      {"translate: unknown target language", "GET",
       "translate-product-description?productID=7&productShopID=1&productFromLangID=1&"
       "productToLangID=99",
       "", "", 500, "error.err_internal_server_error"},
  };
  ExpectReplies(cases);
  // One of the refused saves tried to set link_rewrite to x; finding mug shows that it left the
  // stored record alone.
  EXPECT_EQ(Srv().GetProductDescription(0, 7, 1, 1)->LinkRewrite, "mug");
}

// Saves that the database would refuse after the row was created are refused before anything is
// written, and a client's miss is a 404, not a server failure.
TEST_F(Handler, RefusedBeforeWritingAndMissesAre404) {
  // Product 9 has no record in this shop and language, so a row found afterwards could only come
  // from a save that was meant to be refused.
  const std::string row = "?productID=9&productShopID=1&productLangID=1";
  // The byte E9 opens a three-byte UTF-8 sequence that nothing completes here, and FF and FE do
  // not occur in UTF-8 at all. The name of 129 letters is one over the limit.
  const RequestCase cases[] = {
      {"form value not UTF-8", "POST", "save-product-description" + row, "name=caf%E9",
       "application/x-www-form-urlencoded", 400, "error.err_invalid_body"},
      {"form name not UTF-8", "POST", "save-product-description" + row, "na%FFme=x",
       "application/x-www-form-urlencoded", 400, "error.err_invalid_body"},
      {"multipart value not UTF-8", "POST", "save-product-description" + row,
       "--b\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\n\xff\xfe\r\n--b--\r\n",
       "multipart/form-data; boundary=b", 400, "error.err_invalid_body"},
      {"name over 128 characters", "POST", "save-product-description" + row,
       R"({"name": ")" + std::string(129, 'n') + R"("})", "application/json", 400,
       "error.err_field_too_long"},
      {"missing translation source", "GET",
       "translate-product-description?productID=9&productShopID=1&productFromLangID=1&"
       "productToLangID=2",
       "", "", 404, "error.err_product_not_found"},
  };
  ExpectReplies(cases);
  auto nothing = Srv().GetProductDescription(0, 9, 1, 1);
  ASSERT_FALSE(nothing);
  EXPECT_TRUE(errors::Is(nothing.error(), responseErrors::ErrProductNotFound));
  // The missing source record is noticed before the translator is asked, so no call is spent on
  // it.
  EXPECT_TRUE(stand_in_.TranslateCalls().empty());
}

// Get and save report the missing user as an invalid body, while translate answers 200 for the
// same record.
TEST_F(Handler, WithoutAUserGetAndSaveAreRefusedButTranslateIsNot) {
  signed_in_ = false;
  const std::string ids = "?productID=7&productShopID=1&productLangID=1";
  EXPECT_EQ(Error(Call("GET", "get-product-description" + ids)), "error.err_invalid_body");
  EXPECT_EQ(Error(Call("POST", "save-product-description" + ids, "{}")), "error.err_invalid_body");
  const Reply r = Call("GET",
                       "translate-product-description?productID=7&productShopID=1&"
                       "productFromLangID=1&productToLangID=2");
  EXPECT_EQ(r.status, 200) << boost::json::serialize(r.body);
}

TEST_F(Handler, SaveAnswersTheMessageAndCreatesTheRow) {
  // An empty object changes no field and yet creates the row, and 0 is accepted as a product id;
  // the lookup below confirms both.
  const Reply empty =
      Call("POST", "save-product-description?productID=0&productShopID=1&productLangID=2", "{}");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(boost::json::serialize(empty.body),
            R"({"message":"product_description.successfully_updated_fields"})");
  EXPECT_TRUE(Srv().GetProductDescription(0, 0, 1, 2));
  // -1 stands for the id of the same 64 bits, more than the shop's INT column holds.
  const Reply huge =
      Call("POST", "save-product-description?productID=-1&productShopID=1&productLangID=2", "{}");
  EXPECT_EQ(huge.status, 500);

  // In a form body the plus is a space and %26 an ampersand belonging to the value, where a bare
  // ampersand would end the field. The result is "Fish & Chips". The empty meta_title is accepted
  // alongside it.
  const Reply form =
      Call("POST", "save-product-description?productID=8&productShopID=1&productLangID=2",
           "name=Fish+%26+Chips&meta_title=", "application/x-www-form-urlencoded");
  EXPECT_EQ(form.status, 200) << boost::json::serialize(form.body);
  auto saved = Srv().GetProductDescription(0, 8, 1, 2);
  ASSERT_TRUE(saved) << saved.error().What();
  EXPECT_EQ(saved->Name, "Fish & Chips");
}

TEST_F(Handler, TranslateAnswersTheRebuiltRecordOr503) {
  const std::string target =
      "translate-product-description?productID=7&productShopID=1&productFromLangID=1&"
      "productToLangID=0";
  const Reply ok = Call("GET", target);
  ASSERT_EQ(ok.status, 200) << boost::json::serialize(ok.body);
  EXPECT_EQ(ok.body.at("id_lang").as_int64(), 0);
  EXPECT_EQ(ok.body.at("usage").as_string(), "<p>Use<br />well</p>");

  // The same target is requested twice, so what the first call left behind is dropped; otherwise
  // the second could be answered without reaching the new translator.
  ForgetTranslations();
  // The paragraph is left unclosed, so the output is not well-formed markup and the request ends
  // in a 503 rather than a record.
  stand_in_.SetTranslator([](const gcloudtest::TranslateCall&) { return "<p>broken"; });
  const Reply broken = Call("GET", target);
  EXPECT_EQ(broken.status, 503);
  EXPECT_EQ(Error(broken), "error.err_openai_bad_output");
}

}  // namespace
