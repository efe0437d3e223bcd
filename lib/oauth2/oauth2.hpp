#pragma once
// A client of the OAuth 2.0 authorization-code grant (RFC 6749 section 4.1): the address that
// sends a browser to the authorization server, the exchange of the returned code for an access
// token, and an HTTP client that presents that token as a bearer token (RFC 6750).

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "lib/errors/errors.hpp"
#include "lib/httpclient/httpclient.hpp"

namespace oauth2 {

struct Endpoint {
  std::string auth_url;
  std::string token_url;
};

struct Config {
  std::string client_id;
  std::string client_secret;
  std::string redirect_url;  // left out of both exchanges when empty
  std::vector<std::string> scopes;
  Endpoint endpoint;
  // Limits of the token request.
  std::chrono::milliseconds connect_timeout{5000};
  std::chrono::milliseconds timeout{10000};
  async::Pool* pool = nullptr;  // where the token request runs; see httpclient::Request
};

// The authorization address: the endpoint, then the query of access_type (when given),
// client_id, redirect_uri (when set), response_type=code, scope (the scopes joined by one blank,
// when there are any) and state, form-encoded and sorted by name.
std::string AuthCodeURL(const Config& config, std::string_view state,
                        std::string_view access_type = "online");

struct Token {
  std::string access_token;
  std::string token_type;
  std::string refresh_token;
  int64_t expires_in = 0;  // seconds; 0 when the server gave none
};

// Posts the code to the token endpoint as a form body carrying the client's id and secret (never
// an Authorization header, never a code verifier). Fails unless the reply is a 2xx JSON object
// with a non-empty "access_token". Error texts carry no part of the reply beyond its status and a
// well-formed "error" code, so nothing the server sends reaches a log unchecked.
errors::Result<Token> Exchange(const Config& config, std::string_view code);

// An HTTP client that adds "Authorization: Bearer <token>" to every request it sends.
class BearerClient {
 public:
  explicit BearerClient(std::string access_token) : access_token_(std::move(access_token)) {}
  errors::Result<httpclient::Response> Do(httpclient::Request request) const;

 private:
  std::string access_token_;
};

}  // namespace oauth2
