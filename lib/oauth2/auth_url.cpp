/*
 * Collects the query parameters, leaving out the optional ones that are empty, sorts them by name
 * and appends them form-encoded to the endpoint's address.
 */
#include <algorithm>
#include <string>

#include "lib/oauth2/oauth2.hpp"

namespace oauth2 {

std::string AuthCodeURL(const Config& config, std::string_view state,
                        std::string_view access_type) {
  std::vector<httpclient::Field> params;
  if (!access_type.empty()) params.emplace_back("access_type", access_type);
  params.emplace_back("client_id", config.client_id);
  if (!config.redirect_url.empty()) params.emplace_back("redirect_uri", config.redirect_url);
  params.emplace_back("response_type", "code");
  if (!config.scopes.empty()) {
    std::string scope;
    // The separator is empty before the first scope, so "a" and "b" give "a b".
    for (const auto& s : config.scopes) scope.append(scope.empty() ? "" : " ").append(s);
    params.emplace_back("scope", std::move(scope));
  }
  params.emplace_back("state", state);
  // Keeps the query ordered by name even if the lines above are rearranged.
  std::ranges::stable_sort(params, {}, &httpclient::Field::first);
  const std::string& base = config.endpoint.auth_url;
  // An endpoint that already has a query keeps it.
  return base + (base.find('?') == std::string::npos ? "?" : "&") + httpclient::FormEncode(params);
}

}  // namespace oauth2
