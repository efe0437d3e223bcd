#pragma once
// A stand-in for Google's OAuth 2.0 endpoints on a loopback port: the authorization endpoint
// (which consents at once for the user a test chose and redirects back with a code), the token
// endpoint (which checks the code, the client's credentials and the redirect address, once per
// code) and the user-information endpoint (which answers the profile behind a bearer token).

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/http_stub/http_stub.hpp"

namespace google_stub {

// What the user-information endpoint answers for a signed-in user; the body is sent as it
// stands, so a test can make it anything, JSON or not.
struct Profile {
  int status = 200;
  std::string body;
};

// A well-formed user-information reply.
Profile UserInfo(std::string id, std::string email, bool verified, std::string given = "Ada",
                 std::string family = "Lovelace", std::string picture = "");

enum class TokenMode {
  kNormal,
  kRefuse,         // 400 {"error":"invalid_grant"}
  kGarbage,        // 200 with a body that is not JSON
  kNoAccessToken,  // 200 JSON without access_token
};

class Google {
 public:
  Google(std::string client_id, std::string client_secret);

  uint16_t port() const noexcept { return server_.port(); }
  std::string AuthURL() const;
  std::string TokenURL() const;
  std::string UserInfoURL() const;

  // The user who consents at the next authorization request.
  void SignIn(Profile profile);
  // The next authorization requests are refused by the user ("error=access_denied").
  void Deny(bool on);
  void SetTokenMode(TokenMode mode);
  // Each token request is answered only after this long (the requests overlap).
  void SetTokenDelay(std::chrono::milliseconds delay);
  // Nothing is answered any more (the service's time limits must end its waits).
  void Hang(bool on) { server_.Hang(on); }

  // Requests the stand-in received, optionally only those to one path.
  std::vector<http_stub::Request> Requests(std::string_view path = {}) const;

  static constexpr std::string_view kAuthPath = "/o/oauth2/auth";
  static constexpr std::string_view kTokenPath = "/token";
  static constexpr std::string_view kUserInfoPath = "/oauth2/v2/userinfo";

 private:
  struct Grant {
    std::string redirect_uri;
    Profile profile;
    bool used = false;
  };
  http_stub::Reply Handle(const http_stub::Request& request);
  http_stub::Reply Authorize(const http_stub::Request& request);
  http_stub::Reply Token(const http_stub::Request& request);
  http_stub::Reply UserInfoReply(const http_stub::Request& request);

  std::string client_id_;
  std::string client_secret_;
  mutable std::mutex mu_;
  Profile next_;
  bool deny_ = false;
  TokenMode token_mode_ = TokenMode::kNormal;
  std::chrono::milliseconds token_delay_{0};
  int issued_ = 0;
  std::map<std::string, Grant> codes_;
  std::map<std::string, Profile> tokens_;
  http_stub::Server server_;  // last: its threads call Handle until it is destroyed
};

}  // namespace google_stub
