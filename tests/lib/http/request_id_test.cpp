// Request ids: which sent ids are kept, and that every line written on behalf of a request
// carries its id, also after the request's coroutine suspended and in an offload pool's job.

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "lib/async/async.hpp"
#include "lib/http/http.hpp"
#include "lib/log/log.hpp"
#include "tests/lib/http/serving.hpp"
#include "tests/support/http_client/http_client.hpp"
#include "tests/support/testdb/capture.hpp"

namespace {

http::Request Req(std::string target, std::vector<http::HeaderField> headers = {}) {
  return http::Request{.method = "GET", .target = std::move(target), .headers = std::move(headers)};
}

TEST(RequestId, KeptWhenWellFormedElseReplaced) {
  http::App app;
  app.Use(http::RequestID());
  app.Get("/", [](http::Ctx& c) { return c.Send("ok"); });
  struct Case {
    std::string sent;
    bool kept;
  };
  // Kept ids consist of ASCII letters, digits, dots, dashes and underscores, and 64 characters is
  // the longest accepted, with 65 just beyond. Blanks, control characters, semicolons, non-ASCII
  // bytes and an empty value each cause a replacement.
  const Case cases[] = {
      {"abc-DEF.123_x", true},
      {std::string(64, 'a'), true},
      {"7", true},
      {std::string(65, 'a'), false},
      {"two words", false},
      {"tab\there", false},
      {"nul\x01", false},
      {"semi;colon", false},
      {"caf\xc3\xa9", false},
      {"", false},
  };
  for (const Case& t : cases) {
    auto reply = app.Test(Req("/", {{"X-Request-ID", t.sent}}));
    const std::string got(reply.Header("X-Request-ID"));
    if (t.kept) {
      EXPECT_EQ(got, t.sent);
    } else {
      // A replacement is 32 lower-case hexadecimal digits, so it would itself be kept if sent
      // back.
      EXPECT_TRUE(std::regex_match(got, std::regex("[0-9a-f]{32}"))) << t.sent << " -> " << got;
    }
  }
  // Without one, every request gets a fresh id.
  EXPECT_NE(app.Test(Req("/")).Header("X-Request-ID"), app.Test(Req("/")).Header("X-Request-ID"));
}

// RequestID is installed before RequestLogger, so the id is already known when the logger and the
// handler write. Recover stays outermost.
TEST(RequestId, EndsTheRequestLogLineAndTheHandlersLines) {
  http::App app;
  app.Use(http::Recover());
  app.Use(http::RequestID());
  app.Use(http::RequestLogger());
  app.Get("/fail", [](http::Ctx&) -> http::Result {
    logging::Printf("Register error: {}", "database away");
    logging::Error("statement failed", {{"error", "x"}});
    return errors::Fail(http::StatusError(503, "unavailable"));
  });
  // The request log goes to standard output and the logging calls to standard error, so each
  // descriptor is captured separately.
  testdb::CaptureFd out(STDOUT_FILENO);
  testdb::CaptureFd err(STDERR_FILENO);
  app.Test(Req("/fail", {{"X-Request-ID", "trace-42"}}));
  // Written on the same thread once the request is over, to show that its id does not stick to
  // later lines.
  logging::Print("after the request");
  const std::string log = out.Text();
  const std::string lines = err.Text();
  // The pattern ends in a line break and the end of the text, so the id must be the last thing on
  // the final line.
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(503 - \S+ GET /fail unavailable request_id=trace-42\n$)")))
      << log;
  EXPECT_NE(lines.find("Register error: database away request_id=trace-42\n"), std::string::npos)
      << lines;
  EXPECT_NE(lines.find("ERROR statement failed error=x request_id=trace-42\n"), std::string::npos)
      << lines;
  // Outside the request no id is written.
  EXPECT_NE(lines.find("after the request\n"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("after the request request_id"), std::string::npos) << lines;
}

// Two requests on one loop interleave: each suspends, the other runs, each resumes; and each
// hands a job to an offload pool. Every line must still carry its own request's id.
TEST(RequestId, FollowsTheCoroutineAcrossSuspensionAndIntoOffloadJobs) {
  // Declared outside the block below so that it outlives the server, whose handler uses it by
  // reference.
  async::Pool pool("test", 2, 16);
  testdb::CaptureFd err(STDERR_FILENO);
  {
    http::Config cfg;
    // A single loop makes both requests share one thread, where an id stored merely per thread
    // would be mixed up.
    cfg.loops = 1;
    http_test::Serving serving(
        [&](http::App& app) {
          app.Use(http::RequestID());
          app.Get("/work", [&](http::Ctx& c) {
            // The pause leaves time for the other request to start while this one is suspended.
            async::Sleep(std::chrono::milliseconds(50));
            logging::Printf("after sleep {}", c.Query("n"));
            (void)pool.Run([&] { logging::Printf("in job {}", c.Query("n")); });
            logging::Printf("after job {}", c.Query("n"));
            return c.Send("done");
          });
        },
        cfg);
    std::vector<std::thread> clients;
    for (int n = 0; n < 2; ++n) {
      // The number is captured by value, since the loop changes n while the threads run. Each
      // thread opens its own client, so neither request waits for the other's reply.
      clients.emplace_back([&, n] {
        http_client::Client client(serving.port());
        auto reply = client.Do("GET", "/work?n=" + std::to_string(n),
                               {{"X-Request-ID", "req-" + std::to_string(n)}});
        EXPECT_TRUE(reply && reply->status == 200);
      });
    }
    for (auto& t : clients) t.join();
  }
  // Read after the clients are joined and the server is gone, so both requests have written their
  // lines.
  const std::string lines = err.Text();
  for (int n = 0; n < 2; ++n) {
    for (const char* step : {"after sleep", "in job", "after job"}) {
      // For n = 1 the job's line must be "in job 1 request_id=req-1". If the ids were swapped it
      // would end in req-0 and not be found. The order of the lines is left open, as the requests
      // interleave.
      const std::string want =
          std::string(step) + " " + std::to_string(n) + " request_id=req-" + std::to_string(n);
      EXPECT_NE(lines.find(want + "\n"), std::string::npos) << want << "\n" << lines;
    }
  }
}

}  // namespace
