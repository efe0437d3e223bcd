/*
 * Turns a service failure into an HTTP reply through one table that ties each expected error value
 * to a message key and a status. SendError asks GetErrorStatus for the status and GetErrorCode for
 * the text; both look the error up with Match, which scans Catalogue from the top. An error that
 * matches no row is answered as 500 with the general message, so its own text stays out of the
 * reply. The error values and the table are constant once initialised, and the only state changed
 * here is the request's context.
 */
#include "app/utils/responseErrors/response_errors.hpp"

#include <array>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "app/utils/i18n/i18n.hpp"
#include "app/utils/locals/locals.hpp"

namespace responseErrors {

// The header's extern declarations give these constants external linkage; a const defined here
// without one would be local to this file and fail to link elsewhere. A new error therefore needs
// three things: the declaration, a definition here and a row in Catalogue. Without the row it is
// answered as 500.
const errors::Error ErrInvalidBody = errors::New("invalid request body");
const errors::Error ErrInvalidCredentials = errors::New("invalid email or password");
const errors::Error ErrNotAuthenticated = errors::New("not authenticated");
const errors::Error ErrUserNotFound = errors::New("user not found");
const errors::Error ErrUserInactive = errors::New("user account is inactive");
const errors::Error ErrEmailNotVerified = errors::New("email not verified");
const errors::Error ErrEmailExists = errors::New("email already exists");
const errors::Error ErrInvalidToken = errors::New("invalid token");
const errors::Error ErrTokenExpired = errors::New("token has expired");
const errors::Error ErrFirstLastNameRequired = errors::New("first and last name is required");
const errors::Error ErrEmailRequired = errors::New("email is required");
const errors::Error ErrInvalidEmail = errors::New("email is not a plain address");
const errors::Error ErrEmailPasswordRequired = errors::New("email and password are required");
const errors::Error ErrTokenRequired = errors::New("token is required");
const errors::Error ErrRefreshTokenRequired = errors::New("refresh token is required");
const errors::Error ErrInvalidResetToken = errors::New("invalid reset token");
// Expired or invalid reset and verification tokens are answered 400, while ErrInvalidToken and
// ErrTokenExpired are answered 401. Returning one in place of the other changes the status the
// client sees, not just the message.
const errors::Error ErrResetTokenExpired = errors::New("reset token has expired");
const errors::Error ErrPasswordsDoNotMatch = errors::New("passwords do not match");
const errors::Error ErrInvalidPassword = errors::New(
    "password must be at least 10 characters long and contain an upper-case letter, a "
    "lower-case letter and a digit");
const errors::Error ErrTokenPasswordRequired = errors::New("token and password are required");
const errors::Error ErrInvalidVerificationToken = errors::New("invalid verification token");
const errors::Error ErrVerificationTokenExpired = errors::New("verification token has expired");
const errors::Error ErrBadAttribute = errors::New("bad attribute");
const errors::Error ErrBadField = errors::New("this field can not be updated");
const errors::Error ErrInvalidXHTML = errors::New("text is not in xhtml format");
const errors::Error ErrAIResponseFail = errors::New("AI responded with failure");
const errors::Error ErrAIBadOutput = errors::New("AI response does not obey the format");
const errors::Error ErrProductNotFound = errors::New("product text not found");
const errors::Error ErrFieldTooLong = errors::New("text is longer than its field allows");
const errors::Error ErrElementNotAllowed = errors::New("element not allowed in product texts");
const errors::Error ErrAttributeNotAllowed =
    errors::New("attribute or address not allowed in product texts");
const errors::Error ErrTooManyRequests = errors::New("too many requests");
const errors::Error ErrAdminRequired = errors::New("administrator required");
const errors::Error ErrApprovalPending = errors::New("account awaiting approval");
// Answered 404, unlike ErrUserNotFound, which is answered 400, so the two are not interchangeable.
const errors::Error ErrAccountNotFound = errors::New("account not found");
const errors::Error ErrLastAdmin = errors::New("the last active administrator must stay");
const errors::Error ErrAdminSelf =
    errors::New("administrators cannot remove their own role or deactivate themselves");
const errors::Error ErrJSONRequired = errors::New("request body must be application/json");
const errors::Error ErrVerificationNotPending =
    errors::New("account is not an unverified local account");
const errors::Error ErrJobAlreadyRunning =
    errors::New("a translation job of this shop and language is already running");
const errors::Error ErrJobNotFound = errors::New("translation job not found");
const errors::Error ErrJobCancelForbidden =
    errors::New("only the job's starter or an administrator may change it");
const errors::Error ErrTokenRenewed =
    errors::New("refresh token was just renewed by another request");
const errors::Error ErrSessionNotFound = errors::New("session not found");
const errors::Error ErrCrossOrigin = errors::New("request from another origin");
const errors::Error ErrUnknownLanguage = errors::New("no such language");
const errors::Error ErrShopNotFound = errors::New("the shop has no products");
const errors::Error ErrTranslationBudget =
    errors::New("the day's characters of machine translation are spent");
const errors::Error ErrTranslationAccountBudget =
    errors::New("the account's characters of machine translation for this hour are spent");
const errors::Error ErrServiceUnavailable = errors::New("service unavailable");

// Only the text of the cause is carried over, not the cause as an error to match: a cause reading
// "connection lost" gives "service unavailable: connection lost". Passing ErrServiceUnavailable as
// the second argument is what lets Match and SendError recognise the result, and so answer 503
// with Retry-After. The combined text does not reach the client, because the reply is built from
// the catalogue key.
errors::Error Unavailable(const errors::Error& cause) {
  return errors::Error(fmt::format("{}: {}", ErrServiceUnavailable.What(), cause.What()),
                       ErrServiceUnavailable);
}
const errors::Error ErrTranslationNotConfigured =
    errors::New("machine translation is not configured");
const errors::Error ErrSessionEnded = errors::New("the refresh token's session has ended");

// Row order matters, since the first row an error matches decides both key and status. An error
// that wraps two listed values gets the answer of the upper row. Keys are not always derived from
// the constant's name (ErrInvalidXHTML uses "error.err_invalid_html", and the job errors use
// "translation_jobs."), so renaming a constant must leave its key alone.
std::span<const CatalogueEntry> Catalogue() {
  // Built on first use so it never reads an error value before that is initialised.
  static const CatalogueEntry kCatalogue[] = {
      {ErrInvalidBody, "error.err_invalid_body", 400},
      {ErrInvalidCredentials, "error.err_invalid_credentials", 401},
      {ErrNotAuthenticated, "error.err_not_authenticated", 401},
      {ErrUserNotFound, "error.err_user_not_found", 400},
      {ErrUserInactive, "error.err_user_inactive", 400},
      {ErrEmailNotVerified, "error.err_email_not_verified", 400},
      {ErrEmailExists, "error.err_email_exists", 409},
      {ErrInvalidToken, "error.err_invalid_token", 401},
      {ErrTokenExpired, "error.err_token_expired", 401},
      {ErrFirstLastNameRequired, "error.err_first_last_name_required", 400},
      {ErrEmailRequired, "error.err_email_required", 400},
      {ErrInvalidEmail, "error.err_invalid_email", 400},
      {ErrEmailPasswordRequired, "error.err_email_password_required", 400},
      {ErrTokenRequired, "error.err_token_required", 400},
      {ErrRefreshTokenRequired, "error.err_refresh_token_required", 400},
      {ErrInvalidResetToken, "error.err_invalid_reset_token", 400},
      {ErrResetTokenExpired, "error.err_reset_token_expired", 400},
      {ErrPasswordsDoNotMatch, "error.err_passwords_do_not_match", 400},
      {ErrInvalidPassword, "error.err_invalid_password", 400},
      {ErrTokenPasswordRequired, "error.err_token_password_required", 400},
      {ErrInvalidVerificationToken, "error.err_invalid_verification_token", 400},
      {ErrVerificationTokenExpired, "error.err_verification_token_expired", 400},
      {ErrBadAttribute, "error.err_bad_attribute", 400},
      {ErrBadField, "error.err_bad_field", 400},
      {ErrInvalidXHTML, "error.err_invalid_html", 400},
      {ErrAIResponseFail, "error.err_openai_response_fail", 503},
      {ErrAIBadOutput, "error.err_openai_bad_output", 503},
      {ErrProductNotFound, "error.err_product_not_found", 404},
      {ErrFieldTooLong, "error.err_field_too_long", 400},
      {ErrElementNotAllowed, "error.err_element_not_allowed", 400},
      {ErrAttributeNotAllowed, "error.err_attribute_not_allowed", 400},
      {ErrTooManyRequests, "error.err_too_many_requests", 429},
      {ErrAdminRequired, "error.err_admin_required", 403},
      {ErrApprovalPending, "error.err_approval_pending", 403},
      {ErrAccountNotFound, "error.err_account_not_found", 404},
      {ErrLastAdmin, "error.err_last_admin", 409},
      {ErrAdminSelf, "error.err_admin_self", 409},
      {ErrJSONRequired, "error.err_json_required", 415},
      {ErrVerificationNotPending, "error.err_verification_not_pending", 409},
      {ErrJobAlreadyRunning, "translation_jobs.already_running", 409},
      {ErrJobNotFound, "translation_jobs.not_found", 404},
      {ErrJobCancelForbidden, "translation_jobs.not_yours", 403},
      {ErrTokenRenewed, "error.err_token_renewed", 401},
      {ErrSessionNotFound, "error.err_session_not_found", 404},
      {ErrCrossOrigin, "error.err_cross_origin", 403},
      {ErrUnknownLanguage, "error.err_unknown_language", 400},
      {ErrShopNotFound, "translation_jobs.shop_not_found", 404},
      {ErrTranslationBudget, "error.err_translation_budget", 429},
      {ErrTranslationAccountBudget, "error.err_translation_account_budget", 429},
      {ErrServiceUnavailable, "error.err_service_unavailable", 503},
      {ErrTranslationNotConfigured, "error.err_translation_not_configured", 503},
      {ErrSessionEnded, "error.err_session_ended", 401},
  };
  // The array has static storage, so the returned span, and the entry pointers Match takes from
  // it, stay valid after the call.
  return kCatalogue;
}

// Uses errors::Is rather than comparing texts, so an error wrapped with more context still finds
// its row.
const CatalogueEntry* Match(const errors::Error& err) {
  // The loop variable must be a reference: with a copy, the address returned below would point at
  // a local that is gone after the return.
  for (const auto& entry : Catalogue()) {
    if (errors::Is(err, entry.err)) return &entry;
  }
  return nullptr;
}

// Has three outcomes: the general message for an unlisted error, the bare key when the request has
// no language, and otherwise the translated message.
std::string GetErrorCode(const http::Ctx& c, const errors::Error& err) {
  const auto* entry = Match(err);
  if (entry == nullptr) return i18n::T_(c, kInternalServerErrorKey);
  const auto id = locals::LangID(c);
  // Without a language id the client receives the key itself, for example
  // "error.err_invalid_token".
  if (!id) return std::string(entry->key);
  // The args come from the error as passed in, not from the catalogue's value, which is shared by
  // all requests and holds no details of this one.
  return i18n::Translate(*id, entry->key, err.Args());
}

// The 500 goes with the general message GetErrorCode picks for the same missing row; keep the two
// fallbacks in step.
int GetErrorStatus(const errors::Error& err) {
  const auto* entry = Match(err);
  return entry ? entry->status : 500;
}

// Status and headers are set on the context before the body is written by the final call.
http::Result SendError(http::Ctx& c, const errors::Error& err) {
  const int status = GetErrorStatus(err);
  c.Status(status);
  // A refusal for too many requests (or characters) carries the seconds to wait as its code.
  if (status == 429 && err.Code() > 0) {
    // An error with code 30 gives "Retry-After: 30"; with code 0 the 429 goes out without the
    // header.
    c.Set("Retry-After", std::to_string(err.Code()));
  }
  // Tests the error rather than status 503, because the AI failures and
  // ErrTranslationNotConfigured are also 503 and get no Retry-After here.
  if (errors::Is(err, ErrServiceUnavailable)) {
    c.Set("Retry-After", std::to_string(kServiceUnavailableRetryAfter));
  }
  return c.JSON(boost::json::object{{"error", GetErrorCode(c, err)}});
}

}  // namespace responseErrors
