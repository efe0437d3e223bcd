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
  Ctx c(request, *this);
  // Without Recover in the chain an exception still must not take the server down.
  Result result = CatchFailure([&] { return c.Next(); });
  if (!result) AnswerError(c, table_->error_handler, result.error());
  FinishReply(c.response());
  return std::move(c.response());
}

void FinishReply(Response& out) {
  if (!out.body.empty() && out.Header("Content-Type").empty()) {
    out.headers.emplace_back("Content-Type", kPlainText);
  }
}

Response App::Test(Request request) {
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
