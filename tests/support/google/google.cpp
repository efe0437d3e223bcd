/*
 * Plays the server side of an OAuth code sign-in from in-memory maps. The stub server calls Handle
 * on its connection threads, which routes by method and path. Authorize stores the chosen profile
 * under a fresh code, Token trades that code for a bearer token, and UserInfoReply answers the
 * profile held under the token. A test must therefore call SignIn before the authorization
 * request. Test and connection threads share this state under mu_.
 */
#include "tests/support/google/google.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <thread>

#include "lib/httpclient/httpclient.hpp"

namespace google_stub {
namespace {

using http_stub::Reply;

Reply OAuthError(int status, std::string_view code) {
  return Reply::Json(status, "{\"error\":\"" + std::string(code) + "\"}");
}

// Keeps a query the address already has: "/cb?x=1" is continued with "&", "/cb" with "?".
std::string WithQuery(const std::string& uri, const std::vector<httpclient::Field>& params) {
  return uri + (uri.find('?') == std::string::npos ? "?" : "&") + httpclient::FormEncode(params);
}

}  // namespace

Profile UserInfo(std::string id, std::string email, bool verified, std::string given,
                 std::string family, std::string picture) {
  boost::json::object o;
  o["id"] = id;
  o["email"] = email;
  o["verified_email"] = verified;
  o["name"] = given + " " + family;
  o["given_name"] = given;
  o["family_name"] = family;
  o["picture"] = picture;
  o["locale"] = "en";
  return Profile{200, boost::json::serialize(o)};
}

// server_ is declared last, so it starts accepting once the other members exist and Handle can use
// them from the first request.
Google::Google(std::string client_id, std::string client_secret)
    : client_id_(std::move(client_id)),
      client_secret_(std::move(client_secret)),
      server_([this](const http_stub::Request& r) { return Handle(r); }) {}

std::string Google::AuthURL() const { return server_.BaseURL() + std::string(kAuthPath); }
std::string Google::TokenURL() const { return server_.BaseURL() + std::string(kTokenPath); }
std::string Google::UserInfoURL() const { return server_.BaseURL() + std::string(kUserInfoPath); }

void Google::SignIn(Profile profile) {
  std::lock_guard lock(mu_);
  // The profile stays for later authorizations until replaced; codes already issued keep their own
  // copy.
  next_ = std::move(profile);
}

void Google::Deny(bool on) {
  std::lock_guard lock(mu_);
  deny_ = on;
}

void Google::SetTokenMode(TokenMode mode) {
  std::lock_guard lock(mu_);
  token_mode_ = mode;
}

std::vector<http_stub::Request> Google::Requests(std::string_view path) const {
  std::vector<http_stub::Request> out;
  for (auto& r : server_.Requests()) {
    // Path() leaves out the query, so an authorization request matches kAuthPath whatever its
    // parameters. The move empties a snapshot, not the server's own record.
    if (path.empty() || r.Path() == path) out.push_back(std::move(r));
  }
  return out;
}

Reply Google::Handle(const http_stub::Request& request) {
  if (request.method == "GET" && request.Path() == kAuthPath) return Authorize(request);
  if (request.method == "POST" && request.Path() == kTokenPath) return Token(request);
  if (request.method == "GET" && request.Path() == kUserInfoPath) return UserInfoReply(request);
  return Reply::Text(404, "not found");
}

Reply Google::Authorize(const http_stub::Request& request) {
  const std::string redirect = request.Query("redirect_uri");
  // These errors are answered directly; the redirect address is used only once the client and the
  // request have passed.
  if (request.Query("client_id") != client_id_) return OAuthError(401, "invalid_client");
  if (request.Query("response_type") != "code" || redirect.empty()) {
    return OAuthError(400, "invalid_request");
  }
  std::lock_guard lock(mu_);
  std::vector<httpclient::Field> back;
  if (deny_) {
    back = {{"error", "access_denied"}, {"state", request.Query("state")}};
  } else {
    // Codes and tokens share one counter: a first sign-in gets "4/code-1" and its exchange
    // "ya29.token-2".
    const std::string code = "4/code-" + std::to_string(++issued_);
    codes_[code] = Grant{redirect, next_};
    back = {{"state", request.Query("state")}, {"code", code}, {"scope", request.Query("scope")}};
  }
  return Reply{302, {{"Location", WithQuery(redirect, back)}}, ""};
}

void Google::SetTokenDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mu_);
  token_delay_ = delay;
}

Reply Google::Token(const http_stub::Request& request) {
  std::unique_lock lock(mu_);
  if (const auto delay = token_delay_; delay.count() > 0) {
    // Sleeping with mu_ held would make overlapping requests and the setters wait in turn. The
    // mode is read after relocking, so a change made during the delay still applies.
    lock.unlock();
    std::this_thread::sleep_for(delay);
    lock.lock();
  }
  // The forced modes answer before any check, so they leave the code unused.
  switch (token_mode_) {
    case TokenMode::kRefuse: return OAuthError(400, "invalid_grant");
    case TokenMode::kGarbage: return Reply::Text(200, "<html>not a token</html>");
    case TokenMode::kNoAccessToken: return Reply::Json(200, R"({"token_type":"Bearer"})");
    case TokenMode::kNormal: break;
  }
  // Credentials go in the body only: a client that sends them in a header is refused.
  if (!request.Header("Authorization").empty() || request.Form("client_id") != client_id_ ||
      request.Form("client_secret") != client_secret_) {
    return OAuthError(401, "invalid_client");
  }
  if (request.Form("grant_type") != "authorization_code" || request.HasForm("code_verifier")) {
    return OAuthError(400, "invalid_request");
  }
  auto it = codes_.find(request.Form("code"));
  // A wrong redirect address does not use the code up; a later correct exchange can still succeed.
  if (it == codes_.end() || it->second.used ||
      it->second.redirect_uri != request.Form("redirect_uri")) {
    return OAuthError(400, "invalid_grant");
  }
  // Lookup and marking happen under one hold of mu_, so two overlapping exchanges of a code yield
  // one token.
  it->second.used = true;
  const std::string token = "ya29.token-" + std::to_string(++issued_);
  tokens_[token] = it->second.profile;
  return Reply::Json(
      200, "{\"access_token\":\"" + token + "\",\"expires_in\":3599,\"token_type\":\"Bearer\"}");
}

Reply Google::UserInfoReply(const http_stub::Request& request) {
  const std::string_view auth = request.Header("Authorization");
  std::lock_guard lock(mu_);
  // Skips the 7 characters of "Bearer "; a missing header, another scheme and an unknown token all
  // end in the same 401.
  auto it = auth.starts_with("Bearer ") ? tokens_.find(std::string(auth.substr(7))) : tokens_.end();
  if (it == tokens_.end()) {
    return Reply::Json(401, R"({"error":{"code":401,"status":"UNAUTHENTICATED"}})");
  }
  return Reply::Json(it->second.status, it->second.body);
}

}  // namespace google_stub
