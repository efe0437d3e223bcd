/*
 * Trades an authorization code for a token with a single POST. The reply is parsed once, then its
 * status, its shape as a JSON object and its access_token are checked in that order, and the first
 * check to fail decides the error. The helpers turn a missing or mistyped field into an empty
 * string, so optional fields cannot fail the exchange.
 */
#include <algorithm>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <string>

#include "lib/oauth2/oauth2.hpp"

namespace oauth2 {
namespace {

// RFC 6749 limits error codes to printable ASCII without quote and backslash; anything else, or
// anything long, is left out of error texts.
bool WellFormedCode(std::string_view code) {
  if (code.empty() || code.size() > 64) return false;
  return std::ranges::all_of(
      code, [](char c) { return c >= 0x20 && c <= 0x7e && c != '"' && c != '\\'; });
}

// Empty unless the reply is an object with a well-formed string under "error"; the caller then
// reports the status alone.
std::string ErrorCode(const boost::json::value& reply) {
  const auto* o = reply.if_object();
  const auto* code = o ? o->if_contains("error") : nullptr;
  if (code == nullptr || !code->is_string()) return {};
  const std::string_view text = code->get_string();
  return WellFormedCode(text) ? std::string(text) : std::string();
}

std::string Text(const boost::json::object& o, std::string_view name) {
  const auto* v = o.if_contains(name);
  return v != nullptr && v->is_string() ? std::string(v->get_string()) : std::string();
}

}  // namespace

errors::Result<Token> Exchange(const Config& config, std::string_view code) {
  std::vector<httpclient::Field> form = {{"grant_type", "authorization_code"},
                                         {"code", std::string(code)}};
  if (!config.redirect_url.empty()) form.emplace_back("redirect_uri", config.redirect_url);
  if (!config.client_id.empty()) form.emplace_back("client_id", config.client_id);
  if (!config.client_secret.empty()) form.emplace_back("client_secret", config.client_secret);

  httpclient::Request request;
  request.method = "POST";
  request.url = config.endpoint.token_url;
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                     {"Accept", "application/json"}};
  request.body = httpclient::FormEncode(form);
  request.connect_timeout = config.connect_timeout;
  request.timeout = config.timeout;
  request.max_body = size_t{1024} * 1024;
  request.pool = config.pool;
  auto reply = httpclient::Do(request);
  if (!reply) return errors::Fail(errors::Wrap("oauth2: cannot fetch token", reply.error()));

  boost::system::error_code ec;
  // With ec given, a malformed body does not throw. The error is judged after the status, because
  // a refusal may carry a body that is not JSON.
  const boost::json::value body = boost::json::parse(reply->body, ec);
  if (reply->status < 200 || reply->status > 299) {
    const std::string error = ec ? std::string() : ErrorCode(body);
    // Status 400 with the code invalid_grant ends in "status 400, error invalid_grant".
    return errors::Fail(errors::Errorf("oauth2: cannot fetch token: status {}{}", reply->status,
                                       error.empty() ? "" : ", error " + error));
  }
  if (ec || !body.is_object()) {
    return errors::Fail(errors::New("oauth2: cannot parse token reply: not a JSON object"));
  }
  const auto& o = body.get_object();
  Token token;
  token.access_token = Text(o, "access_token");
  token.token_type = Text(o, "token_type");
  token.refresh_token = Text(o, "refresh_token");
  // Only a JSON integer counts: the string "3600" leaves expires_in at 0.
  if (const auto* e = o.if_contains("expires_in"); e != nullptr && e->is_int64()) {
    token.expires_in = e->get_int64();
  }
  if (token.access_token.empty()) {
    return errors::Fail(errors::New("oauth2: server response missing access_token"));
  }
  return token;
}

}  // namespace oauth2
