/*
 * Checks the JSON envelope for replies and how it reaches the response. Make sets the status on
 * the context and returns the envelope, ToJSON writes only the members that are set, and Send puts
 * the text and its content type on the response. One context serves the whole test, so each status
 * check has to follow its own Make call.
 */
#include "app/utils/response/response.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lib/http/http.hpp"

namespace {

using response::GetNil;
using response::Make;
using response::ToJSON;

TEST(ResponseTest, MembersOnlyWhenSet) {
  http::App app;
  http::Request req;
  http::Ctx c(req, app);
  using Strings = std::vector<std::string>;
  // The item type is spelled out because it can't be deduced from nullopt.
  EXPECT_EQ(ToJSON(Make<Strings>(c, 400, std::nullopt, std::nullopt, "nok")),
            R"({"message":"nok"})");
  EXPECT_EQ(c.StatusCode(), 400);
  EXPECT_EQ(ToJSON(Make<Strings>(c, 200, std::nullopt, std::nullopt, "")), "{}");
  // A count of zero wrapped by GetNil is a set value and is written, unlike nullopt; an empty
  // message is left out.
  EXPECT_EQ(ToJSON(Make<Strings>(c, 200, std::nullopt, GetNil(0), "")), R"({"count":0})");
  // An empty list also counts as set and gives [], and the members keep the order message, items,
  // count.
  EXPECT_EQ(ToJSON(Make(c, 200, GetNil(Strings{}), GetNil(0), "ok \"q\"")),
            R"({"message":"ok \"q\"","items":[],"count":0})");
  EXPECT_EQ(ToJSON(Make(c, 201, GetNil(std::map<std::string, std::string>{{"status", "success"}}),
                        std::nullopt, "")),
            R"({"items":{"status":"success"}})");
  EXPECT_EQ(c.StatusCode(), 201);

  i18n::TranslationResponse catalogue;
  // A language with an empty scope map still appears, as an empty object under its id.
  catalogue[2] = std::make_shared<const i18n::ScopeMap>();
  EXPECT_EQ(ToJSON(Make(c, 200, GetNil(catalogue), std::nullopt, "m")),
            R"({"message":"m","items":{"2":{}}})");

  ASSERT_TRUE(response::Send(c, Make(c, 202, GetNil(Strings{"a"}), GetNil(1), "x")));
  EXPECT_EQ(c.StatusCode(), 202);
  EXPECT_EQ(c.response().body, R"({"message":"x","items":["a"],"count":1})");
  EXPECT_EQ(c.GetRespHeader("Content-Type"), "application/json; charset=utf-8");
}

}  // namespace
