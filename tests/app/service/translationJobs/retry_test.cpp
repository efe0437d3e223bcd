// What a job does with each kind of failed translation, the client's errors made by the real
// client against the Cloud Translation stand-in; and the bounds of the back-off.

#include "app/service/translationJobs/retry.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/service/translationService/translationService.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/gcloud/credentials.hpp"
#include "lib/gcloud/token_source.hpp"
#include "lib/gcloud/translate.hpp"
#include "tests/support/gcloud/translation_stand_in.hpp"

namespace translationJobs {
namespace {

namespace re = responseErrors;
using std::chrono::milliseconds;

// The client's error for a call that the stand-in answers with `fault`.
errors::Error ClientError(const gcloudtest::Fault& fault) {
  gcloudtest::TranslationStandIn stand_in;
  // The process id keeps test processes that run side by side from sharing one credentials file.
  const auto file = std::filesystem::temp_directory_path() /
                    ("retry-test-" + std::to_string(::getpid()) + ".json");
  stand_in.WriteCredentials(file);
  std::ostringstream text;
  // The temporary stream lives until the end of this statement, so the text is copied and the file
  // closed before it is removed.
  text << std::ifstream(file).rdbuf();
  std::filesystem::remove(file);
  auto tokens = std::make_shared<gcloud::TokenSource>(
      gcloud::ParseServiceAccount(text.str()).value(),
      gcloud::TokenOptions{.scopes = {std::string(gcloud::kCloudTranslationScope)}});
  // The 300 ms limit must stay well below the 1500 ms of the slow fault in the table, or that case
  // would not time out.
  auto client = gcloud::TranslationClient::New(
                    tokens, {.base_url = stand_in.BaseURL(), .timeout = milliseconds(300)})
                    .value();
  stand_in.SetFaults([fault](const gcloudtest::TranslateCall&, size_t) { return fault; });
  auto reply = client->TranslateText({.parent = "projects/p/locations/global",
                                      .target_language_code = "pl",
                                      .mime_type = "text/html",
                                      .contents = {"<p>x</p>"}});
  // ASSERT cannot be used in a function that returns a value. Should the call succeed, the failure
  // is recorded and a substitute error returned, since a successful reply has no error to read.
  EXPECT_FALSE(reply.has_value());
  return reply ? errors::New("no failure") : reply.error();
}

TEST(TranslationJobRetry, ClassifiesFailures) {
  using gcloudtest::Fault;
  // Rate limits, server errors, time-outs and lost connections may pass, so they are retried; a
  // 400, a 403, a broken reply or an unusable source fails the item. The wrapped cases show that
  // an error is recognised beneath added context.
  const struct {
    std::string what;
    errors::Error err;
    Outcome want;
  } cases[] = {
      {"429", ClientError(Fault::TooManyRequests()), Outcome::kRetry},
      {"500", ClientError(Fault::ServerError(500)), Outcome::kRetry},
      {"503", ClientError(Fault::ServerError(503)), Outcome::kRetry},
      {"400", ClientError(Fault::ServerError(400)), Outcome::kFail},
      {"403", ClientError(Fault::ServerError(403)), Outcome::kFail},
      {"client time-out", ClientError(Fault::Slow(milliseconds(1500))), Outcome::kRetry},
      {"job's time-out", ErrCallTimedOut, Outcome::kRetry},
      {"no connection", errors::New("translateText: httpclient: Couldn't connect to server"),
       Outcome::kRetry},
      {"database", errors::Wrap("database error", errors::New("Lost connection")), Outcome::kRetry},
      {"broken reply", re::ErrAIBadOutput, Outcome::kFail},
      {"broken reply, wrapped", errors::Wrap("context", re::ErrAIBadOutput), Outcome::kFail},
      {"no usable credentials", re::ErrTranslationNotConfigured, Outcome::kFail},
      {"source not well-formed", re::ErrInvalidXHTML, Outcome::kFail},
      {"no source row", re::ErrProductNotFound, Outcome::kFail},
      {"save refused", errors::WithArgs(re::ErrElementNotAllowed, {"script"}), Outcome::kFail},
      {"daily cap", translationService::ErrDailyCap, Outcome::kPause},
      {"minute budget", translationService::ErrMinuteBudget, Outcome::kWait},
  };
  for (const auto& c : cases) EXPECT_EQ(Classify(c.err), c.want) << c.what << ": " << c.err.What();
}

TEST(TranslationJobRetry, BacksOffExponentiallyWithinItsUpperHalfAndCap) {
  const milliseconds base(100), cap(1000);
  for (unsigned failures = 1; failures <= 8; ++failures) {
    // The wait doubles from 100 ms: 100, 200, 400, 800, then 1000 from the fifth failure on, where
    // 1600 exceeds the cap.
    const milliseconds full = std::min(cap, base * (1 << (failures - 1)));
    EXPECT_EQ(Backoff(failures, base, cap, 0.0), full / 2) << failures;
    // The last argument picks the point in the upper half. For the first failure 0.0 gives 50 ms,
    // and 0.999999 gives 99.99995, cut to 99, so the full wait is not reached.
    EXPECT_EQ(Backoff(failures, base, cap, 0.999999), full - milliseconds(1)) << failures;
  }
}

}  // namespace
}  // namespace translationJobs
