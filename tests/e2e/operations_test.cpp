// What operators see of the real binary: request ids in replies and log lines, JSON log lines.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <boost/json/parse.hpp>
#include <regex>
#include <sstream>

#include "tests/e2e/norvo_process.hpp"
#include "tests/support/http_client/http_client.hpp"
#include "tests/support/metrics/sample.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Runs the service as a child process and checks what reaches an operator: request ids in replies
// and log lines, the JSON log format and the metrics on their own port. Each test makes a scratch
// folder and starts a process of its own through Service::Start, so settings and counts don't
// carry over from one test to the next. Requests go through Do; a test then reads the captured
// stdout and stderr, or scrapes the metrics port.
constexpr std::string_view kRegisterBody =
    R"({"email":"a@example.com","password":"Secret123!","confirm_password":"Secret123!",)"
    R"("first_name":"A","last_name":"B"})";

// Opens a new connection for each call. A missing reply throws, which gtest reports as a failure
// of the running test, so callers use the result unchecked.
http_client::Reply Do(uint16_t port, std::string_view method, std::string_view target,
                      const std::vector<http_client::HeaderField>& headers = {},
                      std::string_view body = {}) {
  http_client::Client client(port);
  auto reply = client.Do(method, target, headers, body);
  if (!reply) throw std::runtime_error("no reply");
  return *reply;
}

// Without a database the registration fails in the service, and its handler logs the failure.
TEST(Operations, RequestIdComesBackAndEndsTheRequestsLogLines) {
  ScratchDir dir;
  // The folder is declared before the service, so it is destroyed after it: the process object
  // goes first, then its working directory is removed.
  Service s = Service::Start(dir.path());
  auto reply =
      Do(s.port, "POST", "/api/v1/public/auth/register",
         {{"Content-Type", "application/json"}, {"X-Request-ID", "e2e-trace.1"}}, kRegisterBody);
  EXPECT_EQ(reply.status, 503);
  EXPECT_EQ(reply.Header("X-Request-ID"), "e2e-trace.1");
  // The log comes from another process and may lag behind the reply, hence a wait of up to 5
  // seconds. The line break in the pattern proves that the id ends the line.
  EXPECT_TRUE(s.process->WaitFor(proctest::Stream::kStdout,
                                 "POST /api/v1/public/auth/register  request_id=e2e-trace.1\n", 5s))
      << s.process->Stdout();
  EXPECT_TRUE(s.process->WaitFor(proctest::Stream::kStderr, "request_id=e2e-trace.1\n", 5s));
  // The dot of .* does not match a line break, so the error text and the id have to stand on one
  // line.
  EXPECT_TRUE(std::regex_search(s.process->Stderr(),
                                std::regex("Register error: .* request_id=e2e-trace\\.1\n")))
      << s.process->Stderr();

  for (const std::string& hostile : {std::string(65, 'x'), std::string("two words"),
                                     std::string("tab\there"), std::string("a\"b")}) {
    // regex_match covers the whole header value: the id sent is dropped for exactly 32 lower-case
    // hex digits, with nothing of the original around them.
    auto replaced = Do(s.port, "GET", "/health", {{"X-Request-ID", hostile}});
    EXPECT_TRUE(
        std::regex_match(std::string(replaced.Header("X-Request-ID")), std::regex("[0-9a-f]{32}")))
        << hostile << " -> " << replaced.Header("X-Request-ID");
  }
}

// Every line either stream carries is one JSON object with the fixed members. Lines of the
// sanitizer runtime (the sanitizer build warns once about coroutine stack switches) are not the
// service's own.
void ExpectJsonLines(const std::string& text, const char* stream, int* requests) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("==")) continue;
    boost::system::error_code ec;
    auto value = boost::json::parse(line, ec);
    // An ASSERT leaves just this helper, so a bad line ends the check of its stream while the
    // caller still goes on to the next. An empty line fails here too, as it is not JSON.
    ASSERT_FALSE(ec) << stream << ": " << line;
    ASSERT_TRUE(value.is_object()) << line;
    const auto& obj = value.as_object();
    EXPECT_TRUE(obj.contains("time") && obj.contains("level") && obj.contains("msg")) << line;
    // The expectation above does not stop the loop, and at() throws on an absent key, so the key
    // is looked for again first.
    if (obj.contains("msg") && obj.at("msg") == "request") {
      ++*requests;
      EXPECT_TRUE(obj.contains("request_id") && obj.contains("status")) << line;
    }
  }
}

TEST(Operations, JsonLogLinesParse) {
  ScratchDir dir;
  Service s = Service::Start(dir.path(), {{"LOG_FORMAT", "json"}});
  EXPECT_EQ(Do(s.port, "GET", "/health").status, 200);
  EXPECT_EQ(Do(s.port, "GET", "/api/v1/nothing?q=1").status, 404);
  EXPECT_EQ(Do(s.port, "POST", "/api/v1/public/auth/register",
               {{"Content-Type", "application/json"}}, kRegisterBody)
                .status,
            503);
  // The logs are read after the process has ended, so the lines of the shutdown are checked as
  // well; the last expectation looks for one of them.
  ASSERT_TRUE(s.process->Signal(SIGTERM));
  auto status = s.process->Wait(15s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
  int requests = 0;
  ExpectJsonLines(s.process->Stdout(), "stdout", &requests);
  ExpectJsonLines(s.process->Stderr(), "stderr", &requests);
  // Refused and failed requests are logged like served ones: the 200, the 404 and the 503 make
  // three lines over both streams.
  EXPECT_EQ(requests, 3) << s.process->Stdout();
  EXPECT_NE(s.process->Stderr().find("\"msg\":\"Server exited cleanly\""), std::string::npos);
}

using metricstest::Sample;

TEST(Operations, MetricsCountRequestsByRoutePatternOnTheirOwnListener) {
  ScratchDir dir;
  const uint16_t metrics_port = proctest::FreePort().value();
  Service s = Service::Start(dir.path(), {{"METRICS_PORT", std::to_string(metrics_port)}});
  // Service::Start waits for the main port alone, so the metrics port needs its own wait.
  ASSERT_TRUE(proctest::WaitForPort(metrics_port, 20s)) << s.process->Stderr();

  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Do(s.port, "GET", "/health?token=secret-value").status, 200);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Do(s.port, "GET", "/api/v1/langs").status, 400);
  // Another case and a trailing slash still lead to the /health route, so this is counted there
  // under HEAD and not as a new route.
  EXPECT_EQ(Do(s.port, "HEAD", "/Health/").status, 200);
  // The scratch folder has no front end: the file routes answer 404.
  EXPECT_EQ(Do(s.port, "GET", "/some/client/route").status, 404);
  EXPECT_EQ(Do(s.port, "GET", "/api/v1/nope?q=hidden-value").status, 404);
  // A known path with the wrong method matches no route: it is counted below as unmatched, with
  // method POST.
  EXPECT_EQ(Do(s.port, "POST", "/health").status, 405);
  // Without a token the authentication step answers before the route: still its pattern.
  EXPECT_EQ(Do(s.port, "GET", "/api/v1/public/auth/me").status, 401);
  // The public port does not serve the metrics.
  auto public_metrics = Do(s.port, "GET", "/metrics");
  EXPECT_EQ(public_metrics.body.find("# TYPE"), std::string::npos) << public_metrics.body;

  auto scrape = Do(metrics_port, "GET", "/metrics");
  ASSERT_EQ(scrape.status, 200);
  EXPECT_EQ(scrape.Header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  const std::string& m = scrape.body;
  const auto requests = [&](const char* route, const char* method, const char* status) {
    return Sample(
        m, fmt::format(R"(norvo_http_requests_total{{route="{}",method="{}",status="{}"}})", route,
                       method, status));
  };
  EXPECT_EQ(requests("/health", "GET", "2xx"), "3") << m;
  EXPECT_EQ(requests("/health", "HEAD", "2xx"), "1") << m;
  EXPECT_EQ(requests("/api/v1/langs", "GET", "4xx"), "2") << m;
  EXPECT_EQ(requests("/api/v1/public/auth/me", "GET", "4xx"), "1") << m;
  EXPECT_EQ(requests("static", "GET", "4xx"), "2") << m;  // the client route and /metrics
  EXPECT_EQ(requests("unmatched", "GET", "4xx"), "1") << m;
  EXPECT_EQ(requests("unmatched", "POST", "4xx"), "1") << m;
  EXPECT_EQ(Sample(m, R"(norvo_http_request_duration_seconds_count{route="/health",method="GET"})"),
            "3")
      << m;
  // The +Inf bucket takes in each observation, so it has to equal the count above, 3.
  EXPECT_EQ(
      Sample(
          m,
          R"(norvo_http_request_duration_seconds_bucket{route="/health",method="GET",le="+Inf"})"),
      "3")
      << m;
  // Labels carry the route pattern, not what the client sent. Otherwise each made-up path would
  // add a series, and values from a query would show up in the metrics.
  for (const char* never :
       {"secret-value", "hidden-value", "/some/client", "/api/v1/nope", "/Health"}) {
    EXPECT_EQ(m.find(never), std::string::npos) << never;
  }
  // The read gauges of the rest of the service are there too.
  for (const char* series :
       {"norvo_http_requests_in_flight", "norvo_http_connections_open",
        "norvo_http_connections_idle", "norvo_db_pool_connections_open", "norvo_db_pool_waiters",
        "norvo_email_queue_depth", "norvo_language_copy_age_seconds"}) {
    EXPECT_NE(Sample(m, series), "") << series << "\n" << m;
  }
  // The start without a database tried to load the catalogue once and counted that as failed.
  EXPECT_EQ(Sample(m, R"(norvo_catalogue_loads_total{result="failed"})"), "1") << m;
  EXPECT_EQ(Do(metrics_port, "GET", "/other").status, 404);
}

}  // namespace
}  // namespace e2e
