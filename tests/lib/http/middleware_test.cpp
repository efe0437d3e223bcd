/*
 * Checks how Recover, RequestLogger and the App's error handler work together. Chain installs them
 * in that order around a few routes that succeed, fail or throw, and the tests compare the replies
 * with the captured log lines. The order matters: a returned error is answered inside the logger,
 * while an exception passes the logger and is caught outside it.
 */
#include <gtest/gtest.h>

#include <regex>

#include "lib/http/http.hpp"

namespace {

http::Request Req(std::string method, std::string target) {
  return http::Request{
      .method = std::move(method), .target = std::move(target), .remote_ip = "10.0.0.9"};
}

// The handler keeps the pointer, so the counter must live as long as the App using this
// configuration.
http::Config JsonErrors(int* calls) {
  http::Config cfg;
  cfg.error_handler = [calls](http::Ctx& c, const errors::Error& err) -> http::Result {
    ++*calls;
    // This one message makes the error handler fail itself, which the client must still see as a
    // 500.
    if (err.What() == "unanswerable") return errors::Fail(errors::New("handler broke"));
    // A code of zero means the error carries no HTTP status, so it becomes 500.
    c.Status(err.Code() ? err.Code() : 500);
    return c.JSON(boost::json::object{{"error", err.What()}});
  };
  return cfg;
}

void Chain(http::App& app) {
  app.Use(http::Recover());
  app.Use(http::RequestLogger());
  app.Get("/ok", [](http::Ctx& c) { return c.Send("fine"); });
  app.Get("/err",
          [](http::Ctx&) -> http::Result { return errors::Fail(http::StatusError(409, "taken")); });
  app.Get("/bad-handler",
          [](http::Ctx&) -> http::Result { return errors::Fail(errors::New("unanswerable")); });
  app.Get("/throw", [](http::Ctx&) -> http::Result { throw std::logic_error("handler fault"); });
  app.Get("/throw-int", [](http::Ctx&) -> http::Result { throw 42; });
}

// Recover, then the request log, then the routes, with an error handler that counts its calls.
class Chained : public testing::Test {
 protected:
  // Both members are built before this body runs, so the routes go onto an App that already has
  // its error handler.
  Chained() { Chain(app); }
  int calls = 0;
  http::App app{JsonErrors(&calls)};
};

TEST_F(Chained, RequestLogShowsFinalStatusAfterTheErrorHandler) {
  testing::internal::CaptureStdout();
  auto ok = app.Test(Req("GET", "/ok?x=1"));
  auto err = app.Test(Req("GET", "/err"));
  auto broken = app.Test(Req("GET", "/bad-handler"));
  // The path exists only for GET, so no route runs, yet the resulting 405 passes through the error
  // handler and the log.
  auto missing = app.Test(Req("PUT", "/ok"));
  const std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(err.status, 409);
  EXPECT_EQ(err.body, R"({"error":"taken"})");
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(missing.status, 405);
  // The error handler ran once per failing request, inside the logger, not again in the App.
  EXPECT_EQ(calls, 3);

  // Group 2 is the time unit, which varies between runs and is therefore not compared below.
  const std::regex line(
      R"(\[\d\d:\d\d:\d\d\] 10\.0\.0\.9 (\d+) - [0-9.]+(ns|µs|ms|s) (\w+) (\S+) (.*))");
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 4u) << out;
  // The last column is the route's original error: /bad-handler logs "unanswerable", not the
  // "handler broke" raised while answering it.
  const char* want[][4] = {{"200", "GET", "/ok", ""},
                           {"409", "GET", "/err", "taken"},
                           {"500", "GET", "/bad-handler", "unanswerable"},
                           {"405", "PUT", "/ok", "Method Not Allowed"}};
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, line)) << lines[i];
    EXPECT_EQ(m[1], want[i][0]);
    EXPECT_EQ(m[3], want[i][1]);
    EXPECT_EQ(m[4], want[i][2]);
    EXPECT_EQ(m[5], want[i][3]);
  }
}

TEST_F(Chained, RecoverTurnsExceptionsInto500WithoutALogLine) {
  testing::internal::CaptureStdout();
  auto thrown = app.Test(Req("GET", "/throw"));
  auto thrown_int = app.Test(Req("GET", "/throw-int"));
  // A normal request afterwards shows that the App still serves once exceptions have been caught.
  auto next = app.Test(Req("GET", "/ok"));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(thrown.status, 500);
  EXPECT_EQ(thrown.body, R"({"error":"handler fault"})");
  EXPECT_EQ(thrown_int.body, R"({"error":"42"})");
  EXPECT_EQ(next.status, 200);
  // The single line belongs to /ok. Both throwing requests unwound through the logger before it
  // could write theirs.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_NE(out.find("/ok"), std::string::npos);
}

}  // namespace
