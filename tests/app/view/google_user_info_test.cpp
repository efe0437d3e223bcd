/*
 * Tests the decoding of Google's user info reply: what is kept, what may be absent, and what
 * counts as an error.
 */
#include "app/view/google_user_info.hpp"

#include <gtest/gtest.h>

namespace {

using view::GoogleUserInfo;

TEST(GoogleUserInfo, DecodesTheMembersItUsesAndIgnoresTheRest) {
  // The locale and the nested hd object have no place in the result and must not make decoding
  // fail.
  auto info = view::DecodeGoogleUserInfo(
      R"({"id":"1057","email":"a@example.com","verified_email":true,"name":"Ada L",)"
      R"("given_name":"Ada","family_name":"L","picture":"https://p/x.jpg","locale":"en",)"
      R"("hd":{"nested":[1,2]}})");
  ASSERT_TRUE(info) << info.error().What();
  EXPECT_EQ(*info, (GoogleUserInfo{"1057", "a@example.com", true, "Ada L", "Ada", "L",
                                   "https://p/x.jpg"}));
}

// Absent and null are treated alike. Google's error object decodes too, giving an empty value, so
// success alone does not mean that a user was described.
TEST(GoogleUserInfo, MissingOrNullMembersStayEmpty) {
  for (const char* body : {"{}", "null", R"({"id":null,"verified_email":null})",
                           R"({"error":{"code":401,"status":"UNAUTHENTICATED"}})"}) {
    auto info = view::DecodeGoogleUserInfo(body);
    ASSERT_TRUE(info) << body;
    EXPECT_EQ(*info, GoogleUserInfo{}) << body;
  }
}

TEST(GoogleUserInfo, WhatDoesNotDecodeIsAnErrorThatQuotesNothingOfTheBody) {
  // Covers an empty body, text that is not JSON, JSON of the wrong kind, members of the wrong type
  // and a truncated object. "secret" marks the content that must not turn up in the message.
  for (const char* body :
       {"", "<html>secret</html>", "[\"secret\"]", "\"secret\"", R"({"id":7,"email":"secret"})",
        R"({"verified_email":"true","email":"secret"})", R"({"email":"secret")"}) {
    auto info = view::DecodeGoogleUserInfo(body);
    ASSERT_FALSE(info) << body;
    EXPECT_EQ(info.error().What().find("secret"), std::string::npos) << info.error().What();
  }
}

}  // namespace
