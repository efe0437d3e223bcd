#pragma once
// A client of the Cloud Translation API v3 over REST: the translateText method, authorised with
// a service account's access tokens. The service adds no retry; the time limits are the options'.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "lib/errors/errors.hpp"
#include "lib/gcloud/token_source.hpp"

namespace async {
class Pool;
}

namespace gcloud {

inline constexpr std::string_view kTranslationBaseURL = "https://translation.googleapis.com";
inline constexpr std::string_view kCloudTranslationScope =
    "https://www.googleapis.com/auth/cloud-translation";

struct TranslateOptions {
  std::string base_url{kTranslationBaseURL};  // scheme and host, without a trailing path
  std::chrono::milliseconds connect_timeout{5000};
  std::chrono::milliseconds timeout{60000};  // one call carries a whole product's texts
  size_t max_reply = size_t{16} * 1024 * 1024;
  async::Pool* pool = nullptr;  // where the calls run; see httpclient::Request
};

struct TranslateTextRequest {
  std::string parent;  // "projects/{project}/locations/{location}"
  std::string target_language_code;
  std::string mime_type;  // "text/plain" or "text/html"
  std::vector<std::string> contents;
};

struct Translation {
  std::string translated_text;
  std::string detected_language_code;
};

struct TranslateTextResponse {
  std::vector<Translation> translations;
};

// What a failed TranslateText says about trying again: the HTTP status of the service's refusal
// (429, 503, 403, ...), that the call (or the token exchange before it) ran out of time, or that
// it failed on the network (no connection, a broken one). All are empty for the other failures:
// bad credentials, a reply that is not the method's.
struct CallStatus {
  long http_status = 0;
  bool timed_out = false;
  bool network = false;
};
CallStatus StatusOf(const errors::Error& err);

class TranslationClient {
 public:
  // Fails when the base address is not an http or https address.
  static errors::Result<std::shared_ptr<TranslationClient>> New(std::shared_ptr<TokenSource> tokens,
                                                                TranslateOptions options = {});

  // Safe for concurrent use. A refusal of the service is an error with its status and message.
  errors::Result<TranslateTextResponse> TranslateText(const TranslateTextRequest& request) const;

 private:
  TranslationClient(std::shared_ptr<TokenSource> tokens, TranslateOptions options)
      : tokens_(std::move(tokens)), options_(std::move(options)) {}

  std::shared_ptr<TokenSource> tokens_;
  TranslateOptions options_;
};

}  // namespace gcloud
