#pragma once
// A local stand-in for Google's OAuth token endpoint and the Cloud Translation v3 REST method
// translateText. It checks what a real peer checks (an RS256 assertion signed with the key of the
// credentials file it wrote, the bearer token it issued, the method's address and JSON fields),
// records every call, and answers with a translation the test chooses.

#include <boost/json/object.hpp>
#include <chrono>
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

class TranslationStandIn {
 public:
  TranslationStandIn();

  std::string BaseURL() const { return server_.BaseURL(); }
  std::string TokenURI() const { return server_.BaseURL() + "/token"; }
  // A key file of this stand-in's account (fresh key, token address here).
  void WriteCredentials(const std::filesystem::path& path);

  // The text of the reply's one translation; the default echoes the first content.
  void SetTranslator(std::function<std::string(const TranslateCall&)> translator);
  // Replaces the whole translateText reply (refusals, replies without translations).
  void SetReply(std::function<http_stub::Reply(const TranslateCall&)> reply);
  void SetTokenLifetime(int seconds);
  // While on, token exchanges are refused with 400 invalid_grant.
  void RefuseTokens(bool on);
  // Each token exchange takes this long, so that concurrent callers overlap.
  void SetTokenDelay(std::chrono::milliseconds delay);

  std::vector<TokenCall> TokenCalls() const;
  std::vector<TranslateCall> TranslateCalls() const;
  http_stub::Server& server() { return server_; }

 private:
  http_stub::Reply Handle(const http_stub::Request& request);
  http_stub::Reply Token(const http_stub::Request& request);
  http_stub::Reply Translate(const http_stub::Request& request);

  mutable std::mutex mu_;
  std::string public_key_pem_;
  std::function<std::string(const TranslateCall&)> translator_;
  std::function<http_stub::Reply(const TranslateCall&)> reply_;
  int token_lifetime_ = 3600;
  bool refuse_tokens_ = false;
  std::chrono::milliseconds token_delay_{0};
  std::vector<std::string> issued_;
  std::vector<TokenCall> token_calls_;
  std::vector<TranslateCall> translate_calls_;
  http_stub::Server server_;  // last: its threads stop before the fields above go
};

}  // namespace gcloudtest
