/*
 * Sends texts to the Cloud Translation service and turns its JSON reply into plain structs.
 * TranslationClient::New checks and trims the base address once, so TranslateText can append its
 * path without looking again. A call first obtains a bearer token from the shared TokenSource,
 * then posts one JSON body and accepts only status 200. Failures keep their causes attached on the
 * way up, and StatusOf later walks that chain to tell a refusal, a timeout and a network fault
 * apart.
 */
#include "lib/gcloud/translate.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "lib/httpclient/httpclient.hpp"

namespace gcloud {
namespace {

// Wrapped by each refusal, whose own code is the HTTP status.
const errors::Error kRefused = errors::New("refused");

// Google's error body: {"error": {"code", "message", "status"}}; else the start of the body.
std::string RefusalText(const httpclient::Response& r) {
  // The error-code overload keeps a body that is not JSON, such as a proxy's HTML page, from
  // throwing; such a body falls through to the raw text below.
  boost::system::error_code ec;
  const boost::json::value body = boost::json::parse(r.body, ec);
  if (!ec && body.is_object()) {
    if (const auto* err = body.get_object().if_contains("error"); err && err->is_object()) {
      const auto* message = err->get_object().if_contains("message");
      if (message && message->is_string()) return std::string(message->get_string());
    }
  }
  return r.body.substr(0, 512);
}

// A missing or non-string field reads as empty, so a translation without detectedLanguageCode does
// not fail the reply.
std::string Text(const boost::json::object& o, std::string_view name) {
  const boost::json::value* v = o.if_contains(name);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

}  // namespace

CallStatus StatusOf(const errors::Error& err) {
  CallStatus out;
  // The status sits on the error directly above kRefused, so each link is tested by its cause. If
  // a caller has wrapped a 429 refusal once, the first step finds nothing and the second yields
  // 429.
  for (const errors::Error* e = &err; e != nullptr; e = e->Cause()) {
    if (e->Cause() != nullptr && e->Cause()->SameAs(kRefused)) {
      out.http_status = e->Code();
      break;
    }
  }
  out.timed_out = errors::Is(err, httpclient::ErrTimedOut);
  out.network = errors::Is(err, httpclient::ErrNetwork);
  return out;
}

errors::Result<std::shared_ptr<TranslationClient>> TranslationClient::New(
    std::shared_ptr<TokenSource> tokens, TranslateOptions options) {
  const std::string_view url = options.base_url;
  if (!url.starts_with("https://") && !url.starts_with("http://")) {
    return errors::Fail(errors::Errorf("translation base address \"{}\" is not an http(s) address",
                                       options.base_url));
  }
  while (options.base_url.ends_with('/')) options.base_url.pop_back();
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<TranslationClient>(
      new TranslationClient(std::move(tokens), std::move(options)));
}

errors::Result<TranslateTextResponse> TranslationClient::TranslateText(
    const TranslateTextRequest& request) const {
  // An empty segment would send the call to another method's address.
  if (request.parent.empty() || request.parent.find("//") != std::string::npos ||
      request.parent.ends_with('/')) {
    return errors::Fail(errors::Errorf("translateText: invalid parent \"{}\"", request.parent));
  }
  // Asked for after the parent check, so a bad parent costs no token exchange.
  auto token = tokens_->Token();
  if (!token) return errors::Fail(errors::Wrap("translateText", token.error()));

  boost::json::array contents;
  for (const std::string& c : request.contents) contents.emplace_back(c);
  // The parent stands in the address and, as Google's own clients send it, in the body too.
  const boost::json::object body{{"parent", request.parent},
                                 {"targetLanguageCode", request.target_language_code},
                                 {"mimeType", request.mime_type},
                                 {"contents", std::move(contents)}};

  httpclient::Request http;
  http.method = "POST";
  http.url = options_.base_url + "/v3/" + request.parent + ":translateText";
  http.headers = {{"Authorization", "Bearer " + *token},
                  {"Content-Type", "application/json; charset=utf-8"},
                  {"Accept", "application/json"}};
  http.body = boost::json::serialize(body);
  http.connect_timeout = options_.connect_timeout;
  http.timeout = options_.timeout;
  http.max_body = options_.max_reply;
  http.pool = options_.pool;
  auto reply = httpclient::Do(http);
  if (!reply) return errors::Fail(errors::Wrap("translateText", reply.error()));
  if (reply->status != 200) {
    // StatusOf relies on this shape: kRefused as the direct cause and the HTTP status as the code.
    return errors::Fail(errors::Error(
        fmt::format("translateText: status {}: {}", reply->status, RefusalText(*reply)), kRefused,
        static_cast<int>(reply->status)));
  }

  boost::system::error_code ec;
  const boost::json::value parsed = boost::json::parse(reply->body, ec);
  if (ec || !parsed.is_object()) {
    return errors::Fail(errors::New("translateText: reply is not a JSON object"));
  }
  TranslateTextResponse out;
  // A reply without this field is a success with no translations, while a field of the wrong type
  // is an error.
  if (const auto* list = parsed.get_object().if_contains("translations")) {
    if (!list->is_array()) return errors::Fail(errors::New("translateText: bad translations"));
    for (const boost::json::value& t : list->get_array()) {
      if (!t.is_object()) return errors::Fail(errors::New("translateText: bad translation"));
      out.translations.push_back(
          {Text(t.get_object(), "translatedText"), Text(t.get_object(), "detectedLanguageCode")});
    }
  }
  return out;
}

}  // namespace gcloud
