#include "tests/support/gcloud/translation_stand_in.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <boost/json/array.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <memory>
#include <thread>

#include "lib/jwt/jwt.hpp"

namespace gcloudtest {
namespace {

constexpr std::string_view kScope = "https://www.googleapis.com/auth/cloud-translation";
constexpr std::string_view kPathStart = "/v3/projects/";
constexpr std::string_view kPathEnd = "/locations/global:translateText";

http_stub::Reply GoogleError(int status, std::string_view code, std::string_view message) {
  return http_stub::Reply::Json(
      status, boost::json::serialize(boost::json::object{
                  {"error", {{"code", status}, {"message", message}, {"status", code}}}}));
}

bool VerifyRS256(std::string_view signing_input, std::string_view signature,
                 const std::string& public_pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(public_pem.data(), static_cast<int>(public_pem.size())), BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!key || !ctx) return false;
  return EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
         EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(),
                          reinterpret_cast<const unsigned char*>(signing_input.data()),
                          signing_input.size()) == 1;
}

std::optional<boost::json::object> DecodeObject(std::string_view segment) {
  auto bytes = jwt::Base64UrlDecode(segment);
  if (!bytes) return std::nullopt;
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(*bytes, ec);
  if (ec || !v.is_object()) return std::nullopt;
  return v.get_object();
}

std::string Text(const boost::json::object& o, std::string_view name) {
  const auto* v = o.if_contains(name);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

}  // namespace

TranslationStandIn::TranslationStandIn()
    : server_([this](const http_stub::Request& r) { return Handle(r); }) {}

void TranslationStandIn::WriteCredentials(const std::filesystem::path& path) {
  ServiceAccountKey key = WriteServiceAccountFile(path, TokenURI());
  std::lock_guard lock(mu_);
  public_key_pem_ = key.public_key_pem;
}

void TranslationStandIn::SetTranslator(std::function<std::string(const TranslateCall&)> t) {
  std::lock_guard lock(mu_);
  translator_ = std::move(t);
}

void TranslationStandIn::SetReply(std::function<http_stub::Reply(const TranslateCall&)> reply) {
  std::lock_guard lock(mu_);
  reply_ = std::move(reply);
}

void TranslationStandIn::SetTokenLifetime(int seconds) {
  std::lock_guard lock(mu_);
  token_lifetime_ = seconds;
}

void TranslationStandIn::RefuseTokens(bool on) {
  std::lock_guard lock(mu_);
  refuse_tokens_ = on;
}

void TranslationStandIn::SetTokenDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mu_);
  token_delay_ = delay;
}

std::vector<TokenCall> TranslationStandIn::TokenCalls() const {
  std::lock_guard lock(mu_);
  return token_calls_;
}

std::vector<TranslateCall> TranslationStandIn::TranslateCalls() const {
  std::lock_guard lock(mu_);
  return translate_calls_;
}

http_stub::Reply TranslationStandIn::Handle(const http_stub::Request& request) {
  if (request.method == "POST" && request.Path() == "/token") return Token(request);
  const std::string_view path = request.Path();
  if (request.method == "POST" && path.starts_with(kPathStart) && path.ends_with(kPathEnd)) {
    return Translate(request);
  }
  return GoogleError(404, "NOT_FOUND", "no such method");
}

http_stub::Reply TranslationStandIn::Token(const http_stub::Request& request) {
  std::chrono::milliseconds delay;
  {
    std::lock_guard lock(mu_);
    delay = token_delay_;
  }
  std::this_thread::sleep_for(delay);
  TokenCall call;
  const std::string assertion = request.Form("assertion");
  const size_t dot1 = assertion.find('.');
  const size_t dot2 = dot1 == std::string::npos ? dot1 : assertion.find('.', dot1 + 1);
  std::lock_guard lock(mu_);
  if (dot2 != std::string::npos) {
    auto header = DecodeObject(std::string_view(assertion).substr(0, dot1));
    auto claims = DecodeObject(std::string_view(assertion).substr(dot1 + 1, dot2 - dot1 - 1));
    auto signature = jwt::Base64UrlDecode(std::string_view(assertion).substr(dot2 + 1));
    if (header && claims && signature) {
      call.header = *header;
      call.claims = *claims;
      call.accepted =
          request.Form("grant_type") == "urn:ietf:params:oauth:grant-type:jwt-bearer" &&
          Text(*header, "alg") == "RS256" && Text(*claims, "aud") == TokenURI() &&
          Text(*claims, "scope").find(kScope) != std::string::npos &&
          !Text(*claims, "iss").empty() &&
          VerifyRS256(std::string_view(assertion).substr(0, dot2), *signature, public_key_pem_);
    }
  }
  token_calls_.push_back(call);
  if (!call.accepted || refuse_tokens_) {
    return http_stub::Reply::Json(400,
                                  R"({"error":"invalid_grant","error_description":"refused"})");
  }
  issued_.push_back("stand-in-token-" + std::to_string(issued_.size() + 1));
  return http_stub::Reply::Json(
      200, boost::json::serialize(boost::json::object{{"access_token", issued_.back()},
                                                      {"expires_in", token_lifetime_},
                                                      {"token_type", "Bearer"}}));
}

http_stub::Reply TranslationStandIn::Translate(const http_stub::Request& request) {
  TranslateCall call;
  call.path = std::string(request.Path());
  call.authorization = std::string(request.Header("Authorization"));
  boost::system::error_code ec;
  boost::json::value body = boost::json::parse(request.body, ec);
  if (ec || !body.is_object()) return GoogleError(400, "INVALID_ARGUMENT", "body is not JSON");
  call.body = body.get_object();
  call.parent = Text(call.body, "parent");
  call.target_language_code = Text(call.body, "targetLanguageCode");
  call.mime_type = Text(call.body, "mimeType");
  if (const auto* contents = call.body.if_contains("contents"); contents && contents->is_array()) {
    for (const auto& c : contents->get_array()) {
      if (c.is_string()) call.contents.emplace_back(c.get_string());
    }
  }

  std::function<std::string(const TranslateCall&)> translator;
  std::function<http_stub::Reply(const TranslateCall&)> reply;
  {
    std::lock_guard lock(mu_);
    translate_calls_.push_back(call);
    bool authorised = false;
    for (const std::string& t : issued_)
      authorised = authorised || call.authorization == "Bearer " + t;
    if (!authorised)
      return GoogleError(401, "UNAUTHENTICATED", "invalid authentication credentials");
    translator = translator_;
    reply = reply_;
  }
  // The address names the same parent as the body, as with Google's own clients.
  if ("/v3/" + call.parent + ":translateText" != call.path || call.contents.empty() ||
      call.target_language_code.empty()) {
    return GoogleError(400, "INVALID_ARGUMENT", "invalid translateText request");
  }
  if (reply) return reply(call);
  const std::string text = translator ? translator(call) : call.contents.front();
  boost::json::array translations;
  translations.push_back(
      boost::json::object{{"translatedText", text}, {"detectedLanguageCode", "en"}});
  return http_stub::Reply::Json(
      200, boost::json::serialize(boost::json::object{{"translations", std::move(translations)}}));
}

}  // namespace gcloudtest
