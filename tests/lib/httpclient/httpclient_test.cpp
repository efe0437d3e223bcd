/*
 * Drives the HTTP client against a local stub server and checks both ends of an exchange: the
 * reply or error that Do returns, and the requests the stub recorded. Tests build a request,
 * mostly through Get, change the fields they care about and pass it to Do. Handlers that capture
 * by reference use variables declared before the stub, so that these outlive it. The encoding
 * helpers are checked on their own, with no server.
 */
#include "lib/httpclient/httpclient.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "lib/async/async.hpp"
#include "lib/async/spawn.hpp"
#include "tests/support/http_stub/http_stub.hpp"

namespace {

using namespace std::chrono_literals;
using http_stub::Reply;

// Sets the address alone, so the method, time limit and body limit stay at the request's defaults.
// The failure test further down relies on this when it looks for "GET" in the error text.
httpclient::Request Get(std::string url) {
  httpclient::Request r;
  r.url = std::move(url);
  return r;
}

TEST(HttpClient, StatusesHeadersAndBodiesComeBackAsSent) {
  struct Case {
    int status;
    std::string body;
  };
  const std::vector<Case> cases = {
      {200, "{\"ok\":true}"}, {201, ""}, {303, "see"}, {404, "missing"}, {500, "boom"}};
  for (const auto& c : cases) {
    http_stub::Server stub([&](const http_stub::Request&) {
      // Location goes out with each status, so the 303 case offers a redirect that could be
      // followed. The blanks around " a b " must be gone on arrival while the inner one stays.
      return Reply{c.status, {{"Location", "/elsewhere"}, {"X-Trace", " a b "}}, c.body};
    });
    auto reply = httpclient::Do(Get(stub.BaseURL() + "/x"));
    // A 404 or 500 is still a reply: Do reports an error for a failed transfer, not for an
    // unwelcome status.
    ASSERT_TRUE(reply) << reply.error().What();
    EXPECT_EQ(reply->status, c.status);
    EXPECT_EQ(reply->body, c.body);
    EXPECT_EQ(reply->Header("location"), "/elsewhere");  // not followed
    EXPECT_EQ(reply->Header("X-TRACE"), "a b");
    // The empty 201 body must arrive with a length of "0", and a header that was not sent reads as
    // an empty string.
    EXPECT_EQ(reply->Header("Content-Length"), std::to_string(c.body.size()));
    EXPECT_EQ(reply->Header("absent"), "");
    EXPECT_EQ(stub.Requests().size(), 1u) << "redirects are the caller's business";
  }
}

TEST(HttpClient, SendsMethodTargetHeadersAndBodyAsGiven) {
  http_stub::Server stub([](const http_stub::Request&) { return Reply::Text(200, "done"); });
  const std::string big(5000, 'b');  // long enough for libcurl to consider "Expect: 100-continue"
  struct Case {
    std::string method, body;
  };
  for (const auto& c : std::vector<Case>{
           {"POST", "a=1&b=two"}, {"POST", ""}, {"PUT", big}, {"DELETE", ""}, {"GET", ""}}) {
    // One stub serves all the cases, so its record is emptied first; otherwise the check for
    // exactly one request would fail from the second case on.
    stub.ClearRequests();
    // The "%20" must reach the server as it stands, neither decoded to a blank nor encoded again
    // to "%2520".
    httpclient::Request r = Get(stub.BaseURL() + "/api/v2/items?q=1%202");
    r.method = c.method;
    r.body = c.body;
    r.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                 {"Authorization", "Bearer tok"}};
    auto reply = httpclient::Do(r);
    ASSERT_TRUE(reply) << reply.error().What();
    EXPECT_EQ(reply->body, "done");
    const auto got = stub.Requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, c.method);
    EXPECT_EQ(got[0].target, "/api/v2/items?q=1%202");
    EXPECT_EQ(got[0].body, c.body);
    EXPECT_EQ(got[0].Header("Authorization"), "Bearer tok");
    EXPECT_EQ(got[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(got[0].Header("Expect"), "");
    // A POST with no body still has to announce a length of 0. For an empty GET or DELETE the
    // header is left unchecked.
    if (c.method == "POST" || !c.body.empty()) {
      EXPECT_EQ(got[0].Header("Content-Length"), std::to_string(c.body.size())) << c.method;
    }
  }
}

TEST(HttpClient, AHungServerEndsAtTheTimeLimit) {
  http_stub::Server stub;
  stub.Hang(true);
  httpclient::Request r = Get(stub.BaseURL() + "/slow");
  r.timeout = 300ms;
  auto reply = httpclient::Do(r);
  ASSERT_FALSE(reply);
  EXPECT_NE(reply.error().What().find("timed out"), std::string::npos) << reply.error().What();
  // The stub did receive the request, so the time ran out while waiting for the reply and not
  // while connecting.
  EXPECT_EQ(stub.Requests().size(), 1u);
}

TEST(HttpClient, AReplyLongerThanMaxBodyFails) {
  // With a length ahead the reply is refused at once; in chunks, once it grows past the limit.
  for (const bool chunked : {false, true}) {
    http_stub::Server stub([&](const http_stub::Request& req) {
      // The two paths sit on either side of the limit set below: 10 bytes just fit, 11 are one too
      // many.
      Reply reply = Reply::Text(200, std::string(req.Path() == "/long" ? 11 : 10, 'x'));
      reply.chunked = chunked;
      return reply;
    });
    httpclient::Request r = Get(stub.BaseURL() + "/exact");
    r.max_body = 10;
    auto fits = httpclient::Do(r);
    ASSERT_TRUE(fits) << fits.error().What();
    EXPECT_EQ(fits->body, std::string(10, 'x'));
    // Confirms that the stub really used the intended framing, so that both ways of finding an
    // overlong reply are exercised.
    EXPECT_EQ(fits->Header("Transfer-Encoding"), chunked ? "chunked" : "");

    r.url = stub.BaseURL() + "/long";
    auto reply = httpclient::Do(r);
    ASSERT_FALSE(reply);
    EXPECT_NE(reply.error().What().find("longer than 10 bytes"), std::string::npos)
        << reply.error().What();
  }
}

TEST(HttpClient, FailuresNameTheAddressWithoutItsSecrets) {
  http_stub::Server stub;
  // The test counts on nothing listening at port 1, so the connection fails and the error text is
  // built from this address. Scheme, host, port and path stay in the text; the password and the
  // query value must not.
  const std::string dead = "http://user:pw@127.0.0.1:1/path?key=s3cret#frag";
  auto reply = httpclient::Do(Get(dead));
  ASSERT_FALSE(reply);
  const std::string& text = reply.error().What();
  EXPECT_NE(text.find("GET http://127.0.0.1:1/path"), std::string::npos) << text;
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
  EXPECT_EQ(text.find("pw"), std::string::npos) << text;

  // A header that would smuggle a second line is refused before anything is sent.
  httpclient::Request r = Get(stub.BaseURL() + "/");
  r.headers = {{"X-A", "v\r\nX-Injected: 1"}};
  EXPECT_FALSE(httpclient::Do(r));
  EXPECT_TRUE(stub.Requests().empty());

  // Only HTTP and HTTPS are spoken.
  EXPECT_FALSE(httpclient::Do(Get("file:///etc/passwd")));
}

TEST(HttpClient, InACoroutineTheLoopKeepsServingWhileTheTransferRuns) {
  // The stub answers only once another coroutine on the same single-threaded loop has run:
  // a transfer that held the loop would never see its reply and the test would hang.
  async::Signal other_ran;
  // The handler blocks until the second coroutine signals, for at most 10 seconds. The result of
  // the wait picks the body, so a loop that was held shows up as a different text in the final
  // check.
  http_stub::Server stub([&](const http_stub::Request&) {
    return Reply::Text(200, other_ran.Wait(10s) ? "after" : "the loop was held");
  });
  boost::asio::io_context io;
  std::string body;
  async::Spawn(io.get_executor(), [&] {
    auto reply = httpclient::Do(Get(stub.BaseURL() + "/"));
    // The error text lands in the same variable, so a failed transfer is readable in the
    // comparison after io.run() returns.
    body = reply ? reply->body : reply.error().What();
  });
  async::Spawn(io.get_executor(), [&] { other_ran.Notify(); });
  io.run();
  EXPECT_EQ(body, "after");
}

TEST(HttpClient, Encoding) {
  // Escape writes a blank as "%20" while FormEncode writes "+". FormEncode also keeps the order of
  // the pairs and writes an empty value as "e=".
  EXPECT_EQ(httpclient::Escape("a b/c:d~e-f_g.h+%"), "a%20b%2Fc%3Ad~e-f_g.h%2B%25");
  EXPECT_EQ(httpclient::FormEncode({{"scope", "a b"}, {"x&y", "1=2"}, {"e", ""}}),
            "scope=a+b&x%26y=1%3D2&e=");
  EXPECT_EQ(httpclient::FormEncode({}), "");
}

}  // namespace
