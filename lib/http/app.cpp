// Running one request through the chain, shared by App::Test and the server.

#include <unistd.h>

#include <cerrno>
#include <exception>

#include "lib/http/failure.hpp"
#include "lib/http/table.hpp"
#include "lib/http/text.hpp"

namespace http {

namespace {
constexpr std::string_view kPlainText = "text/plain; charset=utf-8";

// A body sent from disk, read into memory so that in-process tests see it like any other.
std::string ReadRegion(const FileRegion& region) {
  std::string out(region.length, '\0');
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::pread(region.file->fd(), out.data() + got, out.size() - got,
                              static_cast<off_t>(region.offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  return out;
}
}  // namespace

Result DefaultErrorHandler(Ctx& c, const errors::Error& err) {
  c.Status(StatusOf(err));
  c.Set("Content-Type", kPlainText);
  return c.Send(err.What());
}

void AnswerError(Ctx& c, const ErrorHandler& handler, const errors::Error& err) {
  Result answered = CatchFailure([&] { return handler(c, err); });
  if (!answered) {
    c.Status(500);
    c.Set("Content-Type", kPlainText);
    c.Send(std::string(ReasonText(500)));
  }
}

Response App::Serve(const Request& request) {
  const bool measured = config_.metrics && metrics::Enabled();
  const auto start =
      measured ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  if (measured) RequestsInFlight().Inc();
  Ctx c(request, *this);
  // Without Recover in the chain an exception still must not take the server down.
  Result result = CatchFailure([&] { return c.Next(); });
  if (!result) AnswerError(c, table_->error_handler, result.error());
  FinishReply(c.response(), *table_);
  if (measured) {
    Measure(c, start);
    RequestsInFlight().Dec();
  }
  return std::move(c.response());
}

// The route a request counts under: the last route whose handler ran ("static" for the file
// routes), else the first route that matches its path and method (a middleware answered before
// it, as authentication does), else "unmatched". Never the request's own path.
void App::Measure(const Ctx& c, std::chrono::steady_clock::time_point start) const {
  static const std::shared_ptr<const RouteMetrics> unmatched = RouteMetrics::For(kUnmatchedRoute);
  const auto& entries = table_->entries;
  const RouteMetrics* route = unmatched.get();
  if (c.answered_ < entries.size()) {
    route = entries[c.answered_].metrics.get();
  } else {
    const std::string_view method = c.Method();
    for (const Entry& e : entries) {
      if (!e.is_route || e.wildcard || !PathMatches(e.match, false, c.route_path_)) continue;
      if (e.method == method || (method == "HEAD" && e.method == "GET")) {
        route = e.metrics.get();
        break;
      }
    }
  }
  route->Record(c.Method(), c.StatusCode(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void FinishReply(Response& out, const Router::Table& table) {
  if (!out.body.empty() && out.Header("Content-Type").empty()) {
    out.headers.emplace_back("Content-Type", kPlainText);
  }
  for (const auto& [name, value] : table.reply_headers) {
    if (out.Header(name).empty()) out.headers.emplace_back(name, value);
  }
}

Response App::Test(const Request& request) {
  Response out = Serve(request);
  if (!Bodyless(out.status)) {
    out.headers.emplace_back("Content-Length", std::to_string(out.BodySize()));
  }
  if (request.method == "HEAD" || Bodyless(out.status)) {
    out.body.clear();
    out.file_body.reset();
  } else if (out.file_region.file) {
    out.body = ReadRegion(out.file_region);
  }
  out.file_region = {};
  return out;
}

}  // namespace http
