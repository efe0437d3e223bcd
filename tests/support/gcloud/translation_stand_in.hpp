#pragma once
// A local stand-in for Google's OAuth token endpoint and the Cloud Translation v3 REST method
// translateText. It checks what a real peer checks (an RS256 assertion signed with the key of the
// credentials file it wrote, the bearer token it issued, the method's address and JSON fields),
// records every call, and answers with a translation the test chooses, or with the fault the test
// chooses per call (refusals, slowness, a reply that breaks the mark-up).

#include <boost/json/object.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/gcloud/service_account.hpp"
#include "tests/support/http_stub/http_stub.hpp"

namespace gcloudtest {

struct TokenCall {
  bool accepted = false;  // grant type, signature, audience and scope all right
  boost::json::object header;
  boost::json::object claims;
};

struct TranslateCall {
  std::string path;  // as requested
  std::string authorization;
  boost::json::object body;  // parent, targetLanguageCode, mimeType, contents
  // Convenience views of the body.
  std::string parent;
  std::string target_language_code;
  std::string mime_type;
  std::vector<std::string> contents;
};

// What the stand-in does with one translateText call besides translating it.
struct Fault {
  std::chrono::milliseconds delay{0};  // answers after this long (slowness; a time-out when
                                       // longer than the caller waits)
  int status = 0;       // not 0: Google's error reply with this status (429, 500, 503, ...)
  bool broken = false;  // a translation with an element its source lacks, which no rebuild passes

  static Fault TooManyRequests() { return {.status = 429}; }
  static Fault ServerError(int status = 503) { return {.status = status}; }
  static Fault Slow(std::chrono::milliseconds delay) { return {.delay = delay}; }
  static Fault Broken() { return {.broken = true}; }
};

// Chooses the fault of a call from the call and its number among the translateText calls
// (1 for the first).
using FaultChooser = std::function<Fault(const TranslateCall&, size_t number)>;

// Each text node that holds more than white space, prefixed with the mark of a fake
// translation; the mark-up stays as it is, so a rebuild against the source passes.
std::string FakeTranslation(std::string_view markup);
inline constexpr std::string_view kFakeTranslationMark = "[fake translation] ";
// Each text node's ASCII letters upper-cased (references and the mark-up as they are): a
// machine that changes every word it is given.
std::string UpperCaseTranslation(std::string_view markup);

class TranslationStandIn {
 public:
  TranslationStandIn();
  ~TranslationStandIn();  // ends the delays of calls in progress
  TranslationStandIn(const TranslationStandIn&) = delete;
  TranslationStandIn& operator=(const TranslationStandIn&) = delete;

  std::string BaseURL() const { return server_.BaseURL(); }
  std::string TokenURI() const { return server_.BaseURL() + "/token"; }
  // A key file of this stand-in's account (fresh key, token address here).
  void WriteCredentials(const std::filesystem::path& path);

  // The text of the reply's one translation, for the whole call.
  void SetTranslator(std::function<std::string(const TranslateCall&)> translator);
  // Without a translator for the whole call: one translation per content, each this function of
  // its content; the default echoes each content.
  void SetTextTranslator(std::function<std::string(std::string_view content)> translator);
  // The fault of each call; without one, or when it chooses none, the call is translated.
  void SetFaults(FaultChooser choose);
  // Replaces the whole translateText reply (refusals, replies without translations).
  void SetReply(std::function<http_stub::Reply(const TranslateCall&)> reply);
  void SetTokenLifetime(int seconds);
  // While on, token exchanges are refused with 400 invalid_grant.
  void RefuseTokens(bool on);
  // Each token exchange takes this long, so that concurrent callers overlap.
  void SetTokenDelay(std::chrono::milliseconds delay);

  // While off, calls are not kept (a long-running fake); they are still numbered.
  void SetRecording(bool on);

  std::vector<TokenCall> TokenCalls() const;
  std::vector<TranslateCall> TranslateCalls() const;
  http_stub::Server& server() { return server_; }

 private:
  http_stub::Reply Handle(const http_stub::Request& request);
  http_stub::Reply Token(const http_stub::Request& request);
  http_stub::Reply Translate(const http_stub::Request& request);
  http_stub::Reply Answer(const TranslateCall& call);
  // Sleeps for the delay, or less when the stand-in ends.
  void Wait(std::chrono::milliseconds delay);

  mutable std::mutex mu_;
  std::string public_key_pem_;
  std::function<std::string(const TranslateCall&)> translator_;
  std::function<std::string(std::string_view)> text_translator_;
  std::function<http_stub::Reply(const TranslateCall&)> reply_;
  FaultChooser faults_;
  bool stopping_ = false;
  bool recording_ = true;
  size_t translate_count_ = 0;
  std::condition_variable stop_cv_;
  int token_lifetime_ = 3600;
  bool refuse_tokens_ = false;
  std::chrono::milliseconds token_delay_{0};
  std::vector<std::string> issued_;
  std::vector<TokenCall> token_calls_;
  std::vector<TranslateCall> translate_calls_;
  http_stub::Server server_;  // last: its threads stop before the fields above go
};

}  // namespace gcloudtest
