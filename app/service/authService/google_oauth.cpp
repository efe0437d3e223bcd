#include <chrono>

#include "app/ops/google_calls.hpp"
#include "app/service/authService/authService.hpp"
#include "app/utils/offload/offload.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/crypto/crypto.hpp"
#include "lib/oauth2/oauth2.hpp"

namespace authService {
namespace {

// Google's scopes for the user's e-mail address and basic profile, used when none are set.
constexpr std::string_view kGoogleEmailScope = "https://www.googleapis.com/auth/userinfo.email";
constexpr std::string_view kGoogleProfileScope = "https://www.googleapis.com/auth/userinfo.profile";

// Limits of each of the two outgoing requests (stated in the README).
constexpr std::chrono::milliseconds kGoogleConnectTimeout{5000};
constexpr std::chrono::milliseconds kGoogleTimeout{10000};
constexpr size_t kGoogleMaxReply = size_t{1024} * 1024;

}  // namespace

oauth2::Config googleOAuthConfig(const config::GoogleOAuthConfig& google) {
  oauth2::Config c;
  c.client_id = google.ClientID;
  c.client_secret = google.ClientSecret;
  c.redirect_url = google.RedirectURL;
  c.scopes = google.Scopes;
  if (c.scopes.empty())
    c.scopes = {std::string(kGoogleEmailScope), std::string(kGoogleProfileScope)};
  c.endpoint = {google.AuthURL, google.TokenURL};
  c.connect_timeout = kGoogleConnectTimeout;
  c.timeout = kGoogleTimeout;
  c.pool = &offload::GoogleSignIn();
  return c;
}

errors::Result<std::string> AuthService::GenerateOAuthState() { return crypto::RandomHex(16); }

std::string AuthService::GetGoogleAuthURL(std::string_view state) const {
  return oauth2::AuthCodeURL(googleOAuthConfig(google_), state, "online");
}

errors::Result<view::GoogleUserInfo> AuthService::fetchGoogleUserInfo(
    const oauth2::BearerClient& client) const {
  httpclient::Request request;
  request.url = google_.UserInfoURL;
  request.headers = {{"Accept", "application/json"}};
  request.connect_timeout = kGoogleConnectTimeout;
  request.timeout = kGoogleTimeout;
  request.max_body = kGoogleMaxReply;
  request.pool = &offload::GoogleSignIn();
  static const metrics::Calls calls = ops::GoogleCalls("userinfo");
  auto reply = calls.Time([&] { return client.Do(std::move(request)); });
  if (!reply) return errors::Fail(reply.error());
  // The status is not examined: an error reply decodes without verified_email and is refused.
  return view::DecodeGoogleUserInfo(reply->body);
}

errors::Result<Session> AuthService::HandleGoogleCallback(std::string_view code,
                                                          std::string_view client,
                                                          std::string_view userAgent) const {
  if (auto ok = requireSecret(); !ok) return errors::Fail(ok.error());
  if (auto counted = throttle_.CountGoogleCallback(client); !counted) {
    return errors::Fail(counted.error());
  }
  const oauth2::Config oauth = googleOAuthConfig(google_);
  static const metrics::Calls calls = ops::GoogleCalls("oauth_token");
  auto token = calls.Time([&] { return oauth2::Exchange(oauth, code); });
  if (!token) return errors::Fail(errors::Wrap("failed to exchange code", token.error()));
  auto info = fetchGoogleUserInfo(oauth2::BearerClient(token->access_token));
  if (!info) return errors::Fail(errors::Wrap("failed to fetch user info", info.error()));
  if (!info->VerifiedEmail) return errors::Fail(responseErrors::ErrEmailNotVerified);
  // The id and the address are what an account is found, linked or made by: without them a
  // reply could match an account whose column happens to be empty.
  if (info->ID.empty() || info->Email.empty()) {
    return errors::Fail(
        errors::New("failed to fetch user info: the user information lacks id or email"));
  }
  auto customer = findOrCreateGoogleUser(*info);
  if (!customer) return errors::Fail(customer.error());
  return issueSession(*customer, {.client = client, .userAgent = userAgent});
}

}  // namespace authService
