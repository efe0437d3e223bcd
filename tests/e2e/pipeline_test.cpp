// The HTTP pipeline of the real binary: CORS, routing answers, request faults. Every fault is
// answered with the JSON error body and the service goes on serving.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "tests/e2e/norvo_process.hpp"
#include "tests/support/http_client/http_client.hpp"

namespace e2e {
namespace {

// Sends well-formed and broken requests to one running service and checks status, headers and body
// of the replies. The process is started once for the suite and shared by its tests through static
// pointers, so a request that brought it down would also fail the tests after it. Do sends
// ordinary requests and Raw sends bytes as written; both open a new connection for each call.
// ExpectStillServing follows the faults to show that the service outlives them. No database is
// reachable, and the working directory holds no front end, which explains many of the expected
// errors.
class Pipeline : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder comes first because the service starts in it.
    dir_ = new ScratchDir();
    service_ = new Service(Service::Start(dir_->path()));
  }
  static void TearDownTestSuite() {
    // Deleted in the reverse order, so that the folder is not removed under the process object
    // that uses it.
    delete service_;
    delete dir_;
  }

  static http_client::Reply Do(std::string_view method, std::string_view target,
                               const std::vector<http_client::HeaderField>& headers = {},
                               std::string_view body = {}) {
    http_client::Client client(service_->port);
    auto reply = client.Do(method, target, headers, body);
    if (!reply) throw std::runtime_error("no reply");
    return *reply;
  }
  // Sends raw bytes and reads the one reply.
  static http_client::Reply Raw(std::string_view bytes) {
    // The bytes need not form a valid request, so a test can send a head that is too long or
    // malformed. One reply is read; anything the service sends after it goes unnoticed here.
    http_client::Client client(service_->port);
    client.SendRaw(bytes);
    auto reply = client.Read();
    if (!reply) throw std::runtime_error("no reply");
    return *reply;
  }
  static std::string ErrorText(const http_client::Reply& reply) {
    // Reading the error text also checks the content type. A body that is not JSON, or has no
    // "error" string, throws and so fails the test.
    EXPECT_EQ(reply.Header("Content-Type"), "application/json; charset=utf-8");
    return std::string(boost::json::parse(reply.body).as_object().at("error").as_string());
  }
  // Uses a new connection, since the service may have closed the one that carried the fault.
  static void ExpectStillServing() { EXPECT_EQ(Do("GET", "/health").status, 200); }

  // gtest makes a new fixture object for each test, so what the tests share has to be static.
  static inline ScratchDir* dir_ = nullptr;
  static inline Service* service_ = nullptr;
};

TEST_F(Pipeline, OptionsAnswersEveryPathWithCorsHeaders) {
  // The path that doesn't exist gets 200 as well: OPTIONS is answered whether or not a route
  // matches.
  for (const char* path : {"/", "/api/v1/langs", "/no/such/path"}) {
    http_client::Reply r = Do("OPTIONS", path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.body, "") << path;
    EXPECT_EQ(r.Header("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(r.Header("Access-Control-Allow-Methods"), "GET, POST, PUT, DELETE, OPTIONS");
    EXPECT_EQ(r.Header("Access-Control-Allow-Headers"), "Content-Type, Authorization");
  }
}

// Whatever answers, a browser is told not to guess another content type than the one sent.
TEST_F(Pipeline, EveryReplyForbidsContentSniffing) {
  const std::vector<http_client::Reply> replies = {
      Do("GET", "/health"),
      Do("OPTIONS", "/api/v1/langs"),
      Do("POST", "/health"),
      Do("GET", "/api/v1/no-such-route"),
      Do("GET", "/some/client/route"),  // the entry page's 404 here
      Do("GET", "/swagger/index.html"),
      Do("GET", "/openapi.json"),
      Raw("BREW /health HTTP/1.1\r\nHost: t\r\n\r\n"),  // answered before any middleware
  };
  for (const http_client::Reply& r : replies) {
    // All returns the values of each field with this name, so a header set twice fails just like a
    // missing one.
    EXPECT_EQ(r.All("X-Content-Type-Options"), std::vector<std::string>{"nosniff"})
        << r.status << " " << r.body.substr(0, 80);
  }
}

TEST_F(Pipeline, HealthMatchesCaseAndTrailingSlashAndHead) {
  for (const char* path : {"/health", "/Health", "/health/", "/HEALTH/"}) {
    http_client::Reply r = Do("GET", path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.body, R"({"app":"Tovira Manager","status":"ok","version":"1.0.0"})") << path;
  }
  // A reply to HEAD may announce the length of a body that it does not send. Read has to be told,
  // or it would wait for those bytes.
  http_client::Client client(service_->port);
  client.Send("HEAD", "/health");
  auto head = client.Read(/*head_request=*/true);
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->body, "");
}

TEST_F(Pipeline, WrongMethodAnswers405WithAllow) {
  http_client::Reply r = Do("POST", "/health");
  EXPECT_EQ(r.status, 405);
  EXPECT_NE(r.Header("Allow").find("GET"), std::string_view::npos) << r.Header("Allow");
  EXPECT_EQ(ErrorText(r), "Method Not Allowed");
  // CORS headers were set before routing failed.
  EXPECT_EQ(r.Header("Access-Control-Allow-Origin"), "*");
}

TEST_F(Pipeline, MissingFilesAnswer404WithTheirNames) {
  http_client::Reply favicon = Do("GET", "/favicon.ico");
  EXPECT_EQ(favicon.status, 404);
  EXPECT_EQ(ErrorText(favicon), "sendfile: file img/favicon.ico not found");
  // Paths that no route knows lead to the entry page, so the error names index.html and not the
  // path asked for.
  http_client::Reply entry = Do("GET", "/some/client/route");
  EXPECT_EQ(entry.status, 404);
  EXPECT_EQ(ErrorText(entry), "sendfile: file ./assets/public/dist/index.html not found");
}

TEST_F(Pipeline, RequestFaultsAnswerJsonAndServingGoesOn) {
  struct Case {
    const char* name;
    std::string bytes;
    int status;
  };
  const std::string big_header(5000, 'a');
  // The limit of 4 MiB is 4194304 bytes. Content-Length 5242880 is 5 MiB and no body follows, so
  // the refusal has to come from the head alone. The chunked case announces no total: its one
  // chunk of 0x500000 bytes is the same 5 MiB, noticed while the body is read.
  const Case cases[] = {
      {"head over 4096 bytes",
       "GET /health HTTP/1.1\r\nHost: t\r\nX-Big: " + big_header + "\r\n\r\n", 431},
      {"body over 4 MiB", "POST /health HTTP/1.1\r\nHost: t\r\nContent-Length: 5242880\r\n\r\n",
       413},
      {"chunked body over 4 MiB",
       "POST /health HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n500000\r\n" +
           std::string(0x500000, 'x') + "\r\n0\r\n\r\n",
       413},
      {"unknown method", "BREW /health HTTP/1.1\r\nHost: t\r\n\r\n", 501},
      {"malformed request line", "GET /health HTTP/9\r\n\r\n", 400},
      {"bad header", "GET /health HTTP/1.1\r\nHost t\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    http_client::Reply r = Raw(c.bytes);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_FALSE(ErrorText(r).empty()) << c.name;
    // Asked after each case and not once at the end, so a failure points to the fault that caused
    // it.
    ExpectStillServing();
  }
}

TEST_F(Pipeline, WithoutDatabaseTheApiAnswersItsErrorReplies) {
  struct Case {
    const char* target;
    int status;
    const char* body;
  };
  // Bodies are compared as whole strings, so the order of the members counts too. Without a
  // language the translations answer 200 with no items; with lang_id=1 the same route answers 400.
  const Case cases[] = {
      {"/api/v1/langs", 400, R"({"message":"message_nok"})"},
      {"/api/v1/translations", 200, R"({"message":"translations_loaded","items":{}})"},
      {"/api/v1/translations?lang_id=1", 400, R"({"message":"translations_not_loaded"})"},
      // The reload is for administrators, whom the authentication step cannot read now.
      {"/api/v1/translations/reload", 401, R"({"error":"authorization token required"})"},
  };
  for (const Case& c : cases) {
    http_client::Reply r = Do("GET", c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.body, c.body) << c.target;
  }
  EXPECT_EQ(Do("GET", "/api/v1/settings").status, 200);
}

TEST_F(Pipeline, TruncatedRequestLeavesTheServiceServing) {
  {
    http_client::Client client(service_->port);
    // Five of the 100 announced bytes are sent, then the client goes out of scope and the service
    // is left with an unfinished body.
    client.SendRaw("POST /health HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\nshort");
  }
  ExpectStillServing();
}

// RFC 9112's framing rules: whatever could make a body pass for the next request is refused with
// the connection, and a request smuggled behind it is never run.
TEST_F(Pipeline, FramingRulesOfRfc9112) {
  // A complete request of its own: if the service took these bytes for the next request, it would
  // answer them, and the extra read below would see that reply.
  const std::string smuggled =
      "GET /api/v1/translations/reload HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  // Ends without the empty line, so each case can add its own framing fields and close the head
  // itself.
  const std::string post = "POST /api/v1/settings HTTP/1.1\r\nHost: x\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> statuses;  // the replies, in order
    bool closed;                // the service closes the connection after them
  };
  // With Content-Length 0 and 5, one reading starts the next request at once, the other takes its
  // first five bytes, "GET /", as body; hence 400. "gzip" alone leaves the body's end unknown,
  // also 400, while "gzip, chunked" has a clear end but a coding not supported, so 501. The last
  // row shows that coding names ignore case: the body is read, and 405 comes from routing, with
  // the connection kept.
  const Case cases[] = {
      {"identity", post + "Transfer-Encoding: identity\r\n\r\n" + smuggled, {400}, true},
      {"gzip", post + "Transfer-Encoding: gzip\r\n\r\n" + smuggled, {400}, true},
      {"xchunked", post + "Transfer-Encoding: xchunked\r\n\r\n" + smuggled, {400}, true},
      {"chunked, identity",
       post + "Transfer-Encoding: chunked, identity\r\n\r\n" + smuggled,
       {400},
       true},
      {"chunked, then identity in a second field",
       post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n" + smuggled,
       {400},
       true},
      {"chunked twice",
       post + "Transfer-Encoding: chunked, chunked\r\n\r\n0\r\n\r\n" + smuggled,
       {400},
       true},
      {"chunked in HTTP/1.0",
       "POST /api/v1/settings HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled,
       {400},
       true},
      {"Content-Length beside chunked",
       post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled,
       {400},
       true},
      {"two different Content-Lengths",
       post + "Content-Length: 0\r\nContent-Length: 5\r\n\r\n" + smuggled,
       {400},
       true},
      {"a coding that nothing decodes",
       post + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n" + smuggled,
       {501},
       true},
      {"HTTP/1.1 without Host", "GET /health HTTP/1.1\r\n\r\n" + smuggled, {400}, true},
      {"two Hosts", "GET /health HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n" + smuggled, {400}, true},
      {"a Host that is no host",
       "GET /health HTTP/1.1\r\nHost: a/b\r\n\r\n" + smuggled,
       {400},
       true},
      {"HTTP/1.0 without Host", "GET /health HTTP/1.0\r\n\r\n", {200}, true},
      {"empty lines before the request line",
       "\r\n\r\nGET /health HTTP/1.1\r\nHost: x\r\n\r\n\r\nGET /health HTTP/1.1\r\nHost: x\r\n\r\n",
       {200, 200},
       false},
      {"chunked body",
       post + "Transfer-Encoding: Chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
       {405},
       false},
  };
  for (const Case& c : cases) {
    http_client::Client client(service_->port);
    client.SendRaw(c.bytes);
    for (int status : c.statuses) {
      auto reply = client.Read();
      ASSERT_TRUE(reply.has_value()) << c.name;
      EXPECT_EQ(reply->status, status) << c.name;
    }
    // A failed read alone could also mean silence, so PeerClosed confirms that the connection has
    // ended.
    if (c.closed) {
      EXPECT_FALSE(client.Read().has_value()) << c.name << ": a smuggled request was answered";
      EXPECT_TRUE(client.PeerClosed()) << c.name;
    } else {
      // That a connection stays open can be watched for a limited time only: a close after these
      // 100 ms would go unseen.
      EXPECT_FALSE(client.PeerClosed(std::chrono::milliseconds(100))) << c.name;
    }
  }
  ExpectStillServing();
}

}  // namespace
}  // namespace e2e
