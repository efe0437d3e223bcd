// The parsing entry point the server and the fuzz targets share: where one request ends, and
// what it says when it is refused.

#include "lib/http/parse.hpp"

#include <gtest/gtest.h>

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

}  // namespace
