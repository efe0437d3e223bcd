/*
 * Keeps middleware and routes in one table, in registration order, and walks it for each request.
 * Adding an entry joins the router's prefix to the path and prepares lower-case text to match
 * against. Ctx::Next continues from a stored index and runs the first entry that fits; a
 * middleware calls it again to reach later entries, so it covers only what was registered after
 * it. Routes that fit by path but not by method are remembered, and decide between 405 and 404
 * when the table runs out.
 */
#include <algorithm>
#include <cctype>

#include "lib/http/table.hpp"
#include "lib/http/text.hpp"

namespace http {
namespace {

// Leaves one slash at the join: "/api/" and "users" give "/api/users", while two empty parts give
// "/".
std::string JoinPath(std::string_view prefix, std::string_view path) {
  while (!prefix.empty() && prefix.back() == '/') prefix.remove_suffix(1);
  std::string out;
  out.reserve(prefix.size() + path.size() + 2);
  out.append(prefix);
  if (!path.empty() && path.front() != '/') out.append(1, '/');
  out.append(path);
  if (out.empty()) out.append(1, '/');
  return out;
}

Router::Entry MakeEntry(bool is_route, std::string_view method, std::string pattern) {
  Router::Entry e;
  e.is_route = is_route;
  for (char c : method) e.method.push_back(static_cast<char>(std::toupper(c)));
  // This view points into pattern, so the match text must be built before pattern is moved away
  // below.
  std::string_view m = pattern;
  if (m.ends_with("/*")) {
    m.remove_suffix(2);
    e.wildcard = true;
  }
  e.match = text::ToLower(RoutePath(m));
  // Middleware always matches as a prefix. At "/" its match text is empty, which fits every path
  // that is empty or starts with a slash.
  e.wildcard = e.wildcard || !is_route;
  e.pattern = std::move(pattern);
  // Wildcard routes share one label; the others are labelled with their pattern, not the requested
  // path, which bounds the number of series.
  if (is_route) e.metrics = RouteMetrics::For(e.wildcard ? kStaticRoute : e.pattern);
  return e;
}

}  // namespace

std::string_view RoutePath(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

bool PathMatches(std::string_view match, bool wildcard, std::string_view route_path) {
  if (!wildcard) return text::EqualFold(match, route_path);
  // A prefix matches itself and what lies below it, never a longer sibling ("/ab" for "/a").
  if (!text::StartsWithFold(route_path, match)) return false;
  // After the prefix test, unequal sizes mean route_path is longer, so the index is in range.
  return route_path.size() == match.size() || route_path[match.size()] == '/';
}

Router::Router(std::shared_ptr<Table> table, std::string prefix)
    : table_(std::move(table)), prefix_(std::move(prefix)) {}

Router& Router::Use(Handler middleware) { return Use("", std::move(middleware)); }

Router& Router::Use(std::string_view prefix, Handler middleware) {
  Entry e = MakeEntry(false, "", JoinPath(prefix_, prefix));
  e.handler = std::move(middleware);
  table_->entries.push_back(std::move(e));
  return *this;
}

Router& Router::Get(std::string_view path, Handler handler) {
  return Add("GET", path, std::move(handler));
}
Router& Router::Post(std::string_view path, Handler handler) {
  return Add("POST", path, std::move(handler));
}
Router& Router::Put(std::string_view path, Handler handler) {
  return Add("PUT", path, std::move(handler));
}
Router& Router::Delete(std::string_view path, Handler handler) {
  return Add("DELETE", path, std::move(handler));
}

Router& Router::Add(std::string_view method, std::string_view path, Handler handler) {
  Entry e = MakeEntry(true, method, JoinPath(prefix_, path));
  e.handler = std::move(handler);
  table_->entries.push_back(std::move(e));
  return *this;
}

Group Router::MakeGroup(std::string_view prefix, std::vector<Handler> middleware) {
  Group group(table_, JoinPath(prefix_, prefix));
  // Added before the group is returned, so this middleware precedes the routes registered through
  // it.
  for (auto& m : middleware) group.Use(std::move(m));
  return group;
}

std::vector<Router::RouteInfo> Router::Routes() const {
  std::vector<RouteInfo> out;
  for (const Entry& e : table_->entries) {
    if (e.is_route) out.push_back({e.method, e.pattern});
  }
  return out;
}

const ErrorHandler& Ctx::AppErrorHandler() const { return router_.table_->error_handler; }

Result Ctx::Next() {
  const auto& entries = router_.table_->entries;
  const std::string_view method = Method();
  while (next_index_ < entries.size()) {
    // The index advances before the handler runs, so a nested Next starts at the following entry.
    const Router::Entry& e = entries[next_index_++];
    if (!PathMatches(e.match, e.wildcard, route_path_)) continue;
    // A GET route also takes HEAD, even when a HEAD route for the same path is registered later.
    if (!e.is_route || e.method == method || (method == "HEAD" && e.method == "GET")) {
      if (e.is_route) answered_ = next_index_ - 1;
      return e.handler(*this);
    }
    auto add = [this](std::string_view m) {
      if (std::find(allowed_.begin(), allowed_.end(), m) == allowed_.end())
        allowed_.emplace_back(m);
    };
    // Path fits, method doesn't: note it once for the Allow header and keep looking, since a later
    // entry may still fit.
    add(e.method);
    if (e.method == "GET") add("HEAD");
  }
  return NoRoute();
}

Result Ctx::NoRoute() {
  if (!allowed_.empty()) {
    std::string allow;
    for (const auto& m : allowed_) {
      if (!allow.empty()) allow += ", ";
      allow += m;
    }
    Set("Allow", allow);
    return errors::Fail(StatusError(405, std::string(ReasonText(405))));
  }
  return errors::Fail(StatusError(404, std::string(ReasonText(404))));
}

}  // namespace http
