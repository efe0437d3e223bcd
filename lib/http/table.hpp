#pragma once
// The shared route table behind App and its groups (internal to the framework).

#include <string>
#include <string_view>
#include <vector>

#include "lib/http/http.hpp"
#include "lib/http/request_metrics.hpp"

namespace http {

struct Router::Entry {
  bool is_route = false;
  std::string method;     // routes only, upper case
  std::string pattern;    // full path as registered, for Routes()
  std::string match;      // lower case, no trailing slash, no "/*"; the root is ""
  bool wildcard = false;  // middleware prefix or a route ending in "/*"
  Handler handler;
  std::shared_ptr<const RouteMetrics> metrics;  // routes only
};

struct Router::Table {
  std::vector<Entry> entries;
  ErrorHandler error_handler;
  std::vector<Network> trusted_proxies;
  std::vector<HeaderField> reply_headers;  // see Config::reply_headers
};

// The request path as matched: trailing slashes removed (the root becomes "").
std::string_view RoutePath(std::string_view path);
// Whether an entry's path (see Entry::match) accepts a request path from RoutePath.
bool PathMatches(std::string_view match, bool wildcard, std::string_view route_path);
// Applies the application's error handler; its own failure leaves a plain 500 reply.
void AnswerError(Ctx& c, const ErrorHandler& handler, const errors::Error& err);
// Last touches every reply gets before it leaves: a content type for a body that has none, and
// the table's reply headers that no step set.
void FinishReply(Response& out, const Router::Table& table);
// Replies of these statuses carry neither a body nor a Content-Length.
bool Bodyless(int status);

}  // namespace http
