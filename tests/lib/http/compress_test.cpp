/*
 * Drives a small app that has the compression step installed and checks what it does to JSON
 * replies. A fixture registers the routes, hands requests to the app in process, and reads back
 * whichever form the reply body took. The tests decode that body and compare it with a freshly
 * generated copy, so content is checked as well as headers.
 */
#include <gtest/gtest.h>

#include "lib/http/http.hpp"
#include "tests/support/decompress/decompress.hpp"

namespace {

// Builds a repetitive JSON object of n entries. The closing end member absorbs the last comma, so
// n = 1 gives {"key_0":"Some text","end":1}; n = 200 gives 4299 bytes.
std::string Catalogue(int n) {
  std::string body = "{";
  for (int i = 0; i < n; ++i) body += "\"key_" + std::to_string(i) + "\":\"Some text\",";
  return body + "\"end\":1}";
}

class Compressed : public testing::Test {
 protected:
  Compressed() {
    app_.Use(http::Compress());
    app_.Get("/big", [](http::Ctx& c) { return c.SendJSON(Catalogue(std::stoi(c.Query("n")))); });
    app_.Get("/small", [](http::Ctx& c) { return c.SendJSON(R"({"a":1})"); });
    app_.Get("/missing", [](http::Ctx& c) { return c.Status(404).SendJSON(Catalogue(200)); });
    app_.Get("/varied", [](http::Ctx& c) {
      c.Set("Vary", "Origin");
      return c.SendJSON(Catalogue(200));
    });
  }
  http::Response Get(const std::string& target, const char* accept,
                     const std::string& method = "GET") {
    std::vector<http::HeaderField> headers;
    // A null accept leaves the header out altogether.
    if (accept != nullptr) headers.emplace_back("Accept-Encoding", accept);
    return app_.Test(http::Request{.method = method, .target = target, .headers = headers});
  }
  // A reply may carry its bytes as a shared copy in file_body instead of in body, so both places
  // have to be looked at.
  static std::string Body(const http::Response& r) { return r.file_body ? *r.file_body : r.body; }

  http::App app_;
};

TEST_F(Compressed, LargeRepliesGoOutInTheBestAcceptedCoding) {
  const std::string body = Catalogue(200);
  struct Case {
    const char* accept;
    std::string coding;
  };
  for (const Case& c : {Case{"gzip, deflate, br", "br"}, Case{"gzip", "gzip"},
                        Case{"br;q=0.1, gzip", "gzip"}, Case{nullptr, ""}, Case{"identity", ""}}) {
    const auto r = Get("/big?n=200", c.accept);
    const std::string what = c.accept ? c.accept : "(none)";
    EXPECT_EQ(r.status, 200) << what;
    EXPECT_EQ(r.Header("Content-Encoding"), c.coding) << what;
    EXPECT_EQ(r.Header("Vary"), "Accept-Encoding") << what;
    EXPECT_EQ(r.Header("Content-Type"), "application/json; charset=utf-8") << what;
    EXPECT_EQ(decompress::Decode(c.coding, Body(r)), body) << what;
    if (!c.coding.empty()) {
      // With 4299 bytes in, the coded body must stay under 1074.
      EXPECT_LT(Body(r).size(), body.size() / 4) << what;
    }
    // HEAD announces the length GET sends.
    const auto head = Get("/big?n=200", c.accept, "HEAD");
    EXPECT_EQ(head.Header("Content-Length"), std::to_string(Body(r).size())) << what;
    EXPECT_EQ(head.Header("Content-Encoding"), c.coding) << what;
  }
}

TEST_F(Compressed, EachDistinctBodyIsCompressedOnce) {
  const auto first = Get("/big?n=300", "br");
  const auto second = Get("/big?n=300", "br");
  const auto other = Get("/big?n=301", "br");
  // The replies still hold their copies here, so equal pointers mean sharing and not a reused
  // address.
  ASSERT_NE(first.file_body, nullptr);
  EXPECT_EQ(first.file_body.get(), second.file_body.get());  // the very same copy
  EXPECT_NE(first.file_body.get(), other.file_body.get());
  EXPECT_EQ(decompress::Brotli(Body(other)), Catalogue(301));
}

TEST_F(Compressed, SmallBodiesAndOtherStatusesGoOutAsTheyAre) {
  // The first body is too short; the second is as long as a compressed one but has status 404.
  for (const char* target : {"/small", "/missing"}) {
    const auto r = Get(target, "br, gzip");
    EXPECT_EQ(r.Header("Content-Encoding"), "") << target;
    EXPECT_EQ(r.Header("Vary"), "") << target;
  }
  const auto varied = Get("/varied", "gzip");
  EXPECT_EQ(varied.Header("Vary"), "Origin, Accept-Encoding");
  EXPECT_EQ(decompress::Gzip(Body(varied)), Catalogue(200));
}

}  // namespace
