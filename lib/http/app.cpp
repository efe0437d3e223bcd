// Running one request through the chain, shared by App::Test and the server.

#include <exception>

#include "lib/http/failure.hpp"
#include "lib/http/table.hpp"
#include "lib/http/text.hpp"

namespace http {

namespace {
constexpr std::string_view kPlainText = "text/plain; charset=utf-8";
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
  const size_t length = out.file_body ? out.file_body->size() : out.body.size();
  if (!Bodyless(out.status)) out.headers.emplace_back("Content-Length", std::to_string(length));
  if (request.method == "HEAD" || Bodyless(out.status)) {
    out.body.clear();
    out.file_body.reset();
  }
  return out;
}

}  // namespace http
