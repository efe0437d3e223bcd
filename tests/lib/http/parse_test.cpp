// The parsing entry point the server and the fuzz targets share: where one request ends, and
// what it says when it is refused.

#include "lib/http/parse.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using State = http::RequestParser::State;

TEST(ParseRequest, ConsumesOneRequestAndLeavesTheNext) {
  const std::string first = "\r\nPOST /a?x=1 HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc";
  const std::string second = "GET /b HTTP/1.0\r\n\r\n";
  http::ParsedRequest a = http::ParseRequest(first + second);
  ASSERT_EQ(a.state, State::kDone);
  EXPECT_EQ(a.consumed, first.size());
  EXPECT_EQ(a.request.method, "POST");
  EXPECT_EQ(a.request.target, "/a?x=1");
  EXPECT_EQ(a.request.body, "abc");
  EXPECT_TRUE(a.keep_alive);
  http::ParsedRequest b = http::ParseRequest(std::string_view(first + second).substr(a.consumed));
  ASSERT_EQ(b.state, State::kDone);
  EXPECT_EQ(b.version, 10u);
  EXPECT_FALSE(b.keep_alive);
}

TEST(ParseRequest, IncompleteInputAsksForMore) {
  EXPECT_EQ(http::ParseRequest("GET / HTTP/1.1\r\nHost: h\r\n").state, State::kHead);
  EXPECT_EQ(http::ParseRequest("POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 9\r\n\r\nab").state,
            State::kBody);
}

TEST(ParseRequest, RefusalsCarryTheirStatus) {
  const struct {
    std::string bytes;
    int status;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: h\r\nX: " + std::string(5000, 'a') + "\r\n\r\n", 431},
      {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 5000\r\n\r\n", 413},
      {"BREW / HTTP/1.1\r\nHost: h\r\n\r\n", 501},
      {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: identity\r\n\r\n", 400},
      // A chunk header without an end may not grow without bound.
      {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n1;" +
           std::string(5000, 'e'),
       400},
  };
  for (const auto& c : cases) {
    http::ParsedRequest r = http::ParseRequest(c.bytes, {.header_limit = 4096, .body_limit = 4096});
    EXPECT_EQ(r.state, State::kFault) << c.bytes.substr(0, 60);
    EXPECT_EQ(r.fault.status, c.status) << c.bytes.substr(0, 60);
  }
}

// Found by fuzzing: with the whole request at hand the head was checked after Beast had also read
// the body and merged the trailer into the fields, and fed in pieces the trailer's fields reached
// the handler as header fields (a second Host, a Cookie the client never sent in the head).
TEST(ParseRequest, TrailerFieldsNeverBecomeHeaderFields) {
  const std::string head =
      "POST /x HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\nCookie: a=1\r\n\r\n";
  const std::string bytes =
      head + "4\r\nWiki\r\n5\r\npedia\r\n0\r\nHost: evil\r\nCookie: admin=1\r\n\r\n";
  const std::vector<http::HeaderField> want = {
      {"Host", "h"}, {"Transfer-Encoding", "chunked"}, {"Cookie", "a=1"}};
  for (size_t step : {size_t{1}, size_t{7}, head.size(), bytes.size()}) {
    SCOPED_TRACE(step);
    http::RequestParser parser;
    std::string pending;
    for (size_t next = 0;
         next < bytes.size() && parser.state() != State::kDone && parser.state() != State::kFault;
         next += step) {
      pending.append(bytes.substr(next, step));
      pending.erase(0, parser.Feed(pending));
    }
    ASSERT_EQ(parser.state(), State::kDone) << parser.fault().message;
    http::Request request = parser.Take();
    EXPECT_EQ(request.headers, want);
    EXPECT_EQ(request.body, "Wikipedia");
  }
  http::ParsedRequest whole = http::ParseRequest(bytes);
  ASSERT_EQ(whole.state, State::kDone) << whole.fault.message;
  EXPECT_EQ(whole.consumed, bytes.size());
  EXPECT_EQ(whole.request.headers, want);
}

}  // namespace
