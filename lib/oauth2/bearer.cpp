/*
 * Adds the token to its own copy of the request before sending it.
 */
#include "lib/oauth2/oauth2.hpp"

namespace oauth2 {

errors::Result<httpclient::Response> BearerClient::Do(httpclient::Request request) const {
  request.headers.emplace_back("Authorization", "Bearer " + access_token_);
  return httpclient::Do(request);
}

}  // namespace oauth2
