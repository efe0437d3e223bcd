#pragma once
// The catalogue of expected service failures: each value with its own text, the translation key
// of the client message and the HTTP status, plus the lookups handlers use to answer them.

#include <span>
#include <string>
#include <string_view>

#include "lib/errors/errors.hpp"
#include "lib/http/http.hpp"

namespace responseErrors {

extern const errors::Error ErrInvalidBody;
extern const errors::Error ErrInvalidCredentials;
extern const errors::Error ErrNotAuthenticated;
extern const errors::Error ErrUserNotFound;
extern const errors::Error ErrUserInactive;
extern const errors::Error ErrEmailNotVerified;
extern const errors::Error ErrEmailExists;
extern const errors::Error ErrInvalidToken;
extern const errors::Error ErrTokenExpired;
extern const errors::Error ErrFirstLastNameRequired;
extern const errors::Error ErrEmailRequired;
extern const errors::Error ErrInvalidEmail;
extern const errors::Error ErrEmailPasswordRequired;
extern const errors::Error ErrTokenRequired;
extern const errors::Error ErrRefreshTokenRequired;
extern const errors::Error ErrInvalidResetToken;
extern const errors::Error ErrResetTokenExpired;
extern const errors::Error ErrPasswordsDoNotMatch;
extern const errors::Error ErrInvalidPassword;
extern const errors::Error ErrTokenPasswordRequired;
extern const errors::Error ErrInvalidVerificationToken;
extern const errors::Error ErrVerificationTokenExpired;
extern const errors::Error ErrBadAttribute;
extern const errors::Error ErrBadField;
extern const errors::Error ErrInvalidXHTML;
extern const errors::Error ErrAIResponseFail;
extern const errors::Error ErrAIBadOutput;
// Product texts: a product with no row, and values a save refuses before writing. The last three
// are returned through errors::WithArgs with the name their message shows (field, element,
// attribute).
extern const errors::Error ErrProductNotFound;
extern const errors::Error ErrFieldTooLong;
extern const errors::Error ErrElementNotAllowed;
extern const errors::Error ErrAttributeNotAllowed;
// Throttled: answered 429, with Retry-After from the error's code (see authService::Throttled), as
// every 429 whose error carries a code.
extern const errors::Error ErrTooManyRequests;
// Administration: the admin routes without an active administrator, a restricted route before
// approval, an action on an account that does not exist, the guards of the last administrator
// and of one's own account, an action body that is not JSON, a verification e-mail for an
// account that has none pending.
extern const errors::Error ErrAdminRequired;
extern const errors::Error ErrApprovalPending;
extern const errors::Error ErrAccountNotFound;
extern const errors::Error ErrLastAdmin;
extern const errors::Error ErrAdminSelf;
extern const errors::Error ErrJSONRequired;
extern const errors::Error ErrVerificationNotPending;
// Translation jobs: a second active job of one shop and target language, an unknown job, and a
// cancel or retry by someone who neither started the job nor administers.
extern const errors::Error ErrJobAlreadyRunning;
extern const errors::Error ErrJobNotFound;
extern const errors::Error ErrJobCancelForbidden;
// Sessions: a refresh token that another request exchanged moments ago (401, but the cookies that
// request set stay), and a session id that is not a live session of the caller's.
extern const errors::Error ErrTokenRenewed;
// No usable Cloud Translation credentials: the token exchange refuses the key, or no project id.
extern const errors::Error ErrTranslationNotConfigured;
// A refresh token of a session that was ended (from another device, by an administrator).
extern const errors::Error ErrSessionEnded;
extern const errors::Error ErrSessionNotFound;
// A request a browser sent from a page of another origin (see middleware::SameOrigin).
extern const errors::Error ErrCrossOrigin;
// A language code or id that names no (active, for a sign-up) language, and a translation job for
// a shop that has no products.
extern const errors::Error ErrUnknownLanguage;
extern const errors::Error ErrShopNotFound;
// A single translation refused by the day's cap of characters or by its account's budget of the
// hour: answered 429, with Retry-After from the error's code (the seconds until it starts anew).
extern const errors::Error ErrTranslationBudget;
extern const errors::Error ErrTranslationAccountBudget;
// The database failed where the answer depends on it (the authentication step, a registration
// not stored, a throttle count not made, a sign-out not committed): 503 with Retry-After, so that
// a client tries again rather than taking it as a refusal or a success.
extern const errors::Error ErrServiceUnavailable;
inline constexpr int kServiceUnavailableRetryAfter = 5;  // seconds
// `cause` (its text kept for the log) as ErrServiceUnavailable.
errors::Error Unavailable(const errors::Error& cause);

// The key of the message for errors outside the catalogue.
inline constexpr std::string_view kInternalServerErrorKey = "error.err_internal_server_error";

struct CatalogueEntry {
  const errors::Error& err;
  std::string_view key;
  int status;
};

// The catalogue in the order in which errors are tested against it.
std::span<const CatalogueEntry> Catalogue();

// The first entry the error is or wraps; null when it matches none.
const CatalogueEntry* Match(const errors::Error& err);

// The client message for the error in the request's language (the key when untranslated), with
// the error's args in the message's placeholders.
std::string GetErrorCode(const http::Ctx& c, const errors::Error& err);
// The HTTP status for the error; 500 outside the catalogue.
int GetErrorStatus(const errors::Error& err);

// Answers the error with its status and the body {"error": message}.
http::Result SendError(http::Ctx& c, const errors::Error& err);

}  // namespace responseErrors
