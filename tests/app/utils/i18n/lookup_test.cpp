/*
 * Checks how a key and a language turn into text, from the plain lookup through parameter
 * formatting to the language stored on a request. The lookups read the shared store, which the
 * fixture fills before each test and empties afterwards. The formatter is also tested alone,
 * without a catalogue.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/utils/i18n/i18n.hpp"
#include "lib/http/http.hpp"
#include "tests/app/utils/i18n/fixture.hpp"

namespace {

using i18n_test::Row;

class LookupTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(i18n::TransStore().LoadTranslations({
        Row(1, "Backend", "be", "message_ok", "OK"),
        Row(1, "Backend", "be", "percent", "100%% sure"),
        Row(1, "Backend", "be", "nulled", std::nullopt),
        Row(1, "Backend", "error", "err_invalid_body", "Invalid body"),
        Row(1, "Backend", "error", "a.b", "two points"),
        Row(1, "Backend", "error", "b", "wrong: the key is everything after the first point"),
        Row(1, "Backend", "email", "hello", "Hello %s, you have %d new %v; %q %s"),
        Row(1, "Frontend", "be", "front_only", "not Backend"),
        Row(2, "Backend", "be", "message_ok", "Dobrze"),
    }));
  }
  // Loading an empty list clears the shared store, so these rows do not reach later tests in the
  // same process.
  void TearDown() override { ASSERT_TRUE(i18n::TransStore().LoadTranslations({})); }
};

TEST_F(LookupTest, KeyConvention) {
  // A key without a point is looked up in component "be". Otherwise the component ends at the
  // first point: "error.a.b" means key "a.b" in "error". When the lookup fails the whole key comes
  // back, and "%%" becomes "%" even without parameters.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"message_ok", "OK"},
      {"error.err_invalid_body", "Invalid body"},
      {"error.a.b", "two points"},
      {"percent", "100% sure"},
      {"nulled", ""},
      {"error.", "error."},
      {".message_ok", ".message_ok"},
      {"", ""},
      {"front_only", "front_only"},
      {"be.message_ok", "OK"},
      {"error.missing", "error.missing"},
  };
  for (const auto& [key, want] : cases) {
    EXPECT_EQ(i18n::T___(1, key), want) << key;
  }
  EXPECT_EQ(i18n::T___(0, "message_ok"), "message_ok");
  EXPECT_EQ(i18n::T___(2, "message_ok"), "Dobrze");
  EXPECT_EQ(i18n::T___(7, "message_ok"), "message_ok");
}

TEST_F(LookupTest, ParametersAreFormatted) {
  // Parameters are used from left to right, %q adds quotes and escapes, and the last %s stays
  // because no parameter is left for it.
  EXPECT_EQ(i18n::T___(1, "email.hello", "Ann", 3, errors::New("mails"), "a\"b"),
            "Hello Ann, you have 3 new mails; \"a\\\"b\" %s");
  // Without parameters the placeholders stand.
  EXPECT_EQ(i18n::T___(1, "email.hello"), "Hello %s, you have %d new %v; %q %s");
  // A missing text yields the key, parameters or not.
  EXPECT_EQ(i18n::T___(1, "email.nope", 1), "email.nope");
}

TEST_F(LookupTest, RequestLanguage) {
  http::App app;
  http::Request req;
  req.method = "GET";
  req.target = "/";
  http::Ctx c(req, app);
  // With no language set on the request, the lookup fails like any other and gives the key.
  EXPECT_EQ(i18n::T_(c, "error.err_invalid_body"), "error.err_invalid_body");
  c.Locals("langID", 1);  // an int is not a language id
  EXPECT_EQ(i18n::T_(c, "error.err_invalid_body"), "error.err_invalid_body");
  c.Locals("langID", uint64_t{2});
  EXPECT_EQ(i18n::T_(c, "message_ok"), "Dobrze");
  c.Locals("langID", uint64_t{1});
  EXPECT_EQ(i18n::T_(c, "error.err_invalid_body"), "Invalid body");
  EXPECT_EQ(i18n::T_(c, "email.hello", "Bo", 1, true, "x", 2.5),
            "Hello Bo, you have 1 new true; \"x\" 2.5");
}

TEST(SprintfTest, Verbs) {
  const std::vector<std::string> args = {"a", "b\n"};
  // An unknown verb such as %x stays and uses up no argument, so "%x %s" still gives "a" to %s.
  // "%%%%s" is two escaped percent signs followed by a plain s. Spare arguments are dropped, and a
  // single % at the end stays.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},       {"%%", "%"},       {"%%%%s", "%%s"},   {"%s-%q", "a-\"b\\n\""},
      {"%s %s %s", "a b\n %s"}, {"%x %s", "%x a"}, {"end %", "end %"},
  };
  for (const auto& [format, want] : cases) EXPECT_EQ(i18n::Sprintf(format, args), want) << format;
}

}  // namespace
