/*
 * Checks how application errors become HTTP answers: each catalogue entry's identity, text,
 * message key and status, then the path from an error value to a response body. The first test
 * walks the catalogue beside a hand-written table of the same order, using a context with no
 * language so that messages come back as their keys. The second loads a few translations into the
 * shared store, sets a language on the context and sends wrapped, unknown and parameterised errors
 * through the same lookups. It ends by loading an empty set, because the store outlives the test.
 */
#include "app/utils/responseErrors/response_errors.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <string>
#include <vector>

#include "app/utils/i18n/i18n.hpp"
#include "lib/http/http.hpp"
#include "tests/app/utils/i18n/fixture.hpp"

namespace re = responseErrors;

namespace {

using i18n_test::Row;

// One expected catalogue row. The position in the table matters as much as the values, since rows
// are matched to the catalogue by index.
struct Expect {
  // Refers to the error object itself, so a row must name an object that outlives the table, as
  // the namespace-level errors of re do.
  const errors::Error& err;
  // Where a row gives What() itself as the text, the text comparison holds for any wording, and
  // the row pins the identity, key and status instead.
  std::string text, key;
  int status;
};

// A new error needs a row here at the same position it takes in the catalogue. An entry inserted
// in the middle of one list shifts every later pair, and each of them then fails under its own key
// in the trace.
TEST(ResponseErrorsTest, CatalogueInOrder) {
  const std::vector<Expect> want = {
      {re::ErrInvalidBody, "invalid request body", "error.err_invalid_body", 400},
      {re::ErrInvalidCredentials, "invalid email or password", "error.err_invalid_credentials",
       401},
      {re::ErrNotAuthenticated, "not authenticated", "error.err_not_authenticated", 401},
      {re::ErrUserNotFound, "user not found", "error.err_user_not_found", 400},
      {re::ErrUserInactive, "user account is inactive", "error.err_user_inactive", 400},
      {re::ErrEmailNotVerified, "email not verified", "error.err_email_not_verified", 400},
      {re::ErrEmailExists, "email already exists", "error.err_email_exists", 409},
      {re::ErrInvalidToken, "invalid token", "error.err_invalid_token", 401},
      {re::ErrTokenExpired, "token has expired", "error.err_token_expired", 401},
      {re::ErrFirstLastNameRequired, "first and last name is required",
       "error.err_first_last_name_required", 400},
      {re::ErrEmailRequired, "email is required", "error.err_email_required", 400},
      {re::ErrInvalidEmail, "email is not a plain address", "error.err_invalid_email", 400},
      {re::ErrEmailPasswordRequired, "email and password are required",
       "error.err_email_password_required", 400},
      {re::ErrTokenRequired, "token is required", "error.err_token_required", 400},
      {re::ErrRefreshTokenRequired, "refresh token is required", "error.err_refresh_token_required",
       400},
      {re::ErrInvalidResetToken, "invalid reset token", "error.err_invalid_reset_token", 400},
      {re::ErrResetTokenExpired, "reset token has expired", "error.err_reset_token_expired", 400},
      {re::ErrPasswordsDoNotMatch, "passwords do not match", "error.err_passwords_do_not_match",
       400},
      {re::ErrInvalidPassword, re::ErrInvalidPassword.What(), "error.err_invalid_password", 400},
      {re::ErrTokenPasswordRequired, "token and password are required",
       "error.err_token_password_required", 400},
      {re::ErrInvalidVerificationToken, "invalid verification token",
       "error.err_invalid_verification_token", 400},
      {re::ErrVerificationTokenExpired, "verification token has expired",
       "error.err_verification_token_expired", 400},
      {re::ErrBadAttribute, "bad attribute", "error.err_bad_attribute", 400},
      {re::ErrBadField, "this field can not be updated", "error.err_bad_field", 400},
      {re::ErrInvalidXHTML, "text is not in xhtml format", "error.err_invalid_html", 400},
      {re::ErrAIResponseFail, "AI responded with failure", "error.err_openai_response_fail", 503},
      {re::ErrAIBadOutput, "AI response does not obey the format", "error.err_openai_bad_output",
       503},
      {re::ErrProductNotFound, "product text not found", "error.err_product_not_found", 404},
      {re::ErrFieldTooLong, "text is longer than its field allows", "error.err_field_too_long",
       400},
      {re::ErrElementNotAllowed, "element not allowed in product texts",
       "error.err_element_not_allowed", 400},
      {re::ErrAttributeNotAllowed, "attribute or address not allowed in product texts",
       "error.err_attribute_not_allowed", 400},
      {re::ErrTooManyRequests, "too many requests", "error.err_too_many_requests", 429},
      {re::ErrAdminRequired, "administrator required", "error.err_admin_required", 403},
      {re::ErrApprovalPending, "account awaiting approval", "error.err_approval_pending", 403},
      {re::ErrAccountNotFound, "account not found", "error.err_account_not_found", 404},
      {re::ErrLastAdmin, "the last active administrator must stay", "error.err_last_admin", 409},
      {re::ErrAdminSelf, re::ErrAdminSelf.What(), "error.err_admin_self", 409},
      {re::ErrJSONRequired, "request body must be application/json", "error.err_json_required",
       415},
      {re::ErrVerificationNotPending, re::ErrVerificationNotPending.What(),
       "error.err_verification_not_pending", 409},
      {re::ErrJobAlreadyRunning, re::ErrJobAlreadyRunning.What(),
       "translation_jobs.already_running", 409},
      {re::ErrJobNotFound, "translation job not found", "translation_jobs.not_found", 404},
      {re::ErrJobCancelForbidden, re::ErrJobCancelForbidden.What(), "translation_jobs.not_yours",
       403},
      {re::ErrTokenRenewed, re::ErrTokenRenewed.What(), "error.err_token_renewed", 401},
      {re::ErrSessionNotFound, "session not found", "error.err_session_not_found", 404},
      {re::ErrCrossOrigin, "request from another origin", "error.err_cross_origin", 403},
      {re::ErrUnknownLanguage, "no such language", "error.err_unknown_language", 400},
      {re::ErrShopNotFound, "the shop has no products", "translation_jobs.shop_not_found", 404},
      {re::ErrTranslationBudget, re::ErrTranslationBudget.What(), "error.err_translation_budget",
       429},
      {re::ErrTranslationAccountBudget, re::ErrTranslationAccountBudget.What(),
       "error.err_translation_account_budget", 429},
      {re::ErrServiceUnavailable, "service unavailable", "error.err_service_unavailable", 503},
      {re::ErrTranslationNotConfigured, "machine translation is not configured",
       "error.err_translation_not_configured", 503},
      {re::ErrSessionEnded, re::ErrSessionEnded.What(), "error.err_session_ended", 401},
  };
  const auto catalogue = re::Catalogue();
  // Stops the test when the sizes differ, because the loop runs to the size of the table and would
  // index past the end of a shorter catalogue.
  ASSERT_EQ(catalogue.size(), want.size());
  http::App app;
  http::Request req;
  http::Ctx c(req, app);  // no language: messages are their keys
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].key);
    // Compares identity and not text: the second test shows that an error with equal wording is
    // not taken for a catalogue value.
    EXPECT_TRUE(catalogue[i].err.SameAs(want[i].err));
    EXPECT_EQ(want[i].err.What(), want[i].text);
    EXPECT_EQ(catalogue[i].key, want[i].key);
    EXPECT_EQ(re::GetErrorStatus(want[i].err), want[i].status);
    // With no language on the context the lookup answers with the key, so ErrEmailExists gives
    // "error.err_email_exists" and the expected key serves for this check too.
    EXPECT_EQ(re::GetErrorCode(c, want[i].err), want[i].key);
  }
  // This error's row takes its text from What(), so an empty message would pass the loop; here the
  // message must hold something.
  EXPECT_FALSE(re::ErrInvalidPassword.What().empty());
}

TEST(ResponseErrorsTest, WrappedUnknownAndTranslated) {
  // The third and fourth values of a row join with a dot into the catalogue's key: "error" and
  // "err_email_exists" serve "error.err_email_exists". The leading 1 is the language ID that the
  // context asks for below.
  ASSERT_TRUE(i18n::TransStore().LoadTranslations({
      Row(1, "Backend", "error", "err_email_exists", "E-mail taken"),
      Row(1, "Backend", "error", "err_internal_server_error", "Server error"),
      Row(1, "Backend", "error", "err_field_too_long", "%s is too long"),
  }));
  http::App app;
  http::Request req;
  http::Ctx c(req, app);
  // Must match the ID in the rows above; without a language the lookups would return keys, as in
  // the first test.
  c.Locals("langID", uint64_t{1});

  // Two layers of wrapping, so the lookups have to follow the chain to its innermost error and not
  // just look one level down.
  const auto wrapped =
      errors::Wrap("failed to create user", errors::Wrap("tx", re::ErrEmailExists));
  EXPECT_EQ(re::GetErrorStatus(wrapped), 409);
  EXPECT_EQ(re::GetErrorCode(c, wrapped), "E-mail taken");

  // Same text, different identity: not a catalogue value.
  const auto lookalike = errors::New("email already exists");
  // An error with no catalogue value anywhere in its chain. Both it and the lookalike fall back to
  // 500 and the err_internal_server_error message, so the text "connection refused" does not reach
  // the client.
  const auto db_error = errors::Wrap("database error", errors::New("connection refused"));
  for (const auto& err : {lookalike, db_error}) {
    EXPECT_EQ(re::GetErrorStatus(err), 500);
    EXPECT_EQ(re::GetErrorCode(c, err), "Server error");
  }

  // A value's args fill its message's placeholders, through wrapping too.
  const auto too_long =
      errors::Wrap("save", errors::WithArgs(re::ErrFieldTooLong, {"meta_title"}));
  // Attaching arguments keeps the error's identity: the status is still that of ErrFieldTooLong,
  // and "%s is too long" becomes "meta_title is too long".
  EXPECT_EQ(re::GetErrorStatus(too_long), 400);
  EXPECT_EQ(re::GetErrorCode(c, too_long), "meta_title is too long");

  // Writes the status and the translated message into the context's response, which the next two
  // checks read back.
  ASSERT_TRUE(re::SendError(c, wrapped));
  EXPECT_EQ(c.StatusCode(), 409);
  // Both sides are parsed first, so spacing in the body does not matter, while an extra member
  // would still fail the comparison.
  EXPECT_EQ(boost::json::parse(c.response().body),
            boost::json::parse(R"({"error":"E-mail taken"})"));
  ASSERT_TRUE(i18n::TransStore().LoadTranslations({}));
}

}  // namespace
