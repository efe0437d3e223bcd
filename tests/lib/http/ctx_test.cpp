/*
 * Exercises http::Ctx from inside a handler: reading the query, headers, cookies and body, and
 * writing cookies, headers, JSON, redirects and files. Req builds a request, RunOne serves it
 * through a new App with a single route, and checks run either in the handler or on the returned
 * response. No socket is involved, since App::Test takes the request directly.
 */
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <filesystem>
#include <fstream>

#include "lib/http/http.hpp"

namespace {

http::Request Req(std::string method, std::string target,
                  std::vector<http::HeaderField> headers = {}, std::string body = {}) {
  return http::Request{std::move(method), std::move(target), std::move(headers), std::move(body),
                       "127.0.0.1"};
}

// Runs `f` as the only route for GET/POST /t and returns the reply.
template <class F>
http::Response RunOne(http::Request req, F f) {
  http::App app;
  // The route takes the request's own method, so the handler runs for whichever method the test
  // picked, provided the target's path is /t.
  app.Add(req.method, "/t", f);
  return app.Test(std::move(req));
}

TEST(Ctx, QueryDecodesPercentAndPlus) {
  std::string a, b, c, missing;
  // The key a occurs twice and the first one wins: "x%20y+z" gives "x y z", as both %20 and +
  // stand for a blank. The bytes E2 82 AC are the UTF-8 form of the euro sign. Keys are decoded
  // too, so "we%69rd" is found as "weird".
  RunOne(Req("GET", "/t?a=x%20y+z&b=%E2%82%AC&a=second&c&we%69rd=1"), [&](http::Ctx& ctx) {
    a = ctx.Query("a");
    b = ctx.Query("b");
    c = ctx.Query("c", "def");
    missing = ctx.Query("zz", "def");
    EXPECT_EQ(ctx.Query("weird"), "1");
    EXPECT_EQ(ctx.Path(), "/t");
    return ctx.Send("");
  });
  EXPECT_EQ(a, "x y z");
  EXPECT_EQ(b, "\u20ac");
  EXPECT_EQ(c, "");  // present without a value
  EXPECT_EQ(missing, "def");
}

TEST(Ctx, HeadersAndCookies) {
  // A cookie's value starts after the first equals sign, so "abc=" keeps its trailing one, and
  // enclosing double quotes are removed.
  RunOne(Req("GET", "/t", {{"X-Thing", "1"}, {"Cookie", "a=1; refresh_token=abc=; q=\"quoted\""}}),
         [](http::Ctx& c) {
           EXPECT_EQ(c.Get("x-thing"), "1");
           EXPECT_EQ(c.Get("X-None", "d"), "d");
           EXPECT_EQ(c.Cookies("refresh_token"), "abc=");
           EXPECT_EQ(c.Cookies("q"), "quoted");
           EXPECT_EQ(c.Cookies("absent", "none"), "none");
           return c.Send("");
         });
}

TEST(Ctx, BindByContentType) {
  struct Case {
    std::string content_type;
    std::string body;
    std::string want;  // serialised object, empty when binding must fail
  } cases[] = {
      {"application/json", R"({"email":"a@b.c","n":2})", R"({"email":"a@b.c","n":2})"},
      {"Application/JSON; charset=utf-8", R"({"x":1})", R"({"x":1})"},
      {"application/json", "", ""},
      {"application/json", "[1,2]", ""},
      {"application/json", "{broken", ""},
      {"application/x-www-form-urlencoded", "email=a%40b.c&name=J+D&email=other",
       R"({"email":"a@b.c","name":"J D"})"},
      {"multipart/form-data; boundary=XyZ",
       "--XyZ\r\nContent-Disposition: form-data; name=\"email\"\r\n\r\na@b.c\r\n"
       "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n"
       "Content-Type: text/plain\r\n\r\nfile data\r\n"
       "--XyZ\r\nContent-Disposition: form-data; name=\"pw\"\r\n\r\nline1\r\nline2\r\n--XyZ--\r\n",
       R"({"email":"a@b.c","pw":"line1\r\nline2"})"},
      {"multipart/form-data", "--a\r\n\r\n--a--", ""},
      {"multipart/form-data; boundary=a", "--a\r\nContent-Disposition: form-data; name=x\r\n\r\nv",
       ""},
      {"text/plain", "a=b", ""},
      {"", R"({"x":1})", ""},
  };
  for (const auto& tc : cases) {
    std::vector<http::HeaderField> headers;
    // An empty type sends no Content-Type header at all, rather than an empty one.
    if (!tc.content_type.empty()) headers.emplace_back("Content-Type", tc.content_type);
    RunOne(Req("POST", "/t", headers, tc.body), [&](http::Ctx& c) {
      auto bound = c.Bind();
      if (tc.want.empty()) {
        EXPECT_FALSE(bound) << tc.content_type << " " << tc.body;
      } else {
        EXPECT_TRUE(bound) << tc.content_type << " " << tc.body;
        // EXPECT_TRUE does not leave the handler on failure, so this guard keeps an empty result
        // from being dereferenced.
        if (bound) {
          EXPECT_EQ(boost::json::serialize(*bound), tc.want) << tc.content_type;
        }
      }
      return c.Send("");
    });
  }
}

TEST(Ctx, SetCookieWritesEveryAttribute) {
  auto r = RunOne(Req("GET", "/t"), [](http::Ctx& c) {
    http::Cookie k;
    k.name = "access_token";
    k.value = "abc";
    k.expires = std::chrono::system_clock::from_time_t(784111777);  // 1994-11-06 08:49:37 UTC
    k.max_age = 900;
    k.secure = true;
    k.http_only = true;
    k.same_site = "Lax";
    k.domain = "example.test";
    c.SetCookie(k);
    // Only name and value are set, yet Path=/ is written by default, while the other unset
    // attributes are omitted.
    c.SetCookie(http::Cookie{.name = "b", .value = "2"});
    return c.Send("");
  });
  std::vector<std::string> cookies;
  for (const auto& [k, v] : r.headers) {
    // The two cookies must arrive as separate fields in the order they were set, so the whole list
    // is walked instead of looking up one value by name.
    if (k == "Set-Cookie") cookies.push_back(v);
  }
  ASSERT_EQ(cookies.size(), 2u);
  EXPECT_EQ(cookies[0],
            "access_token=abc; Expires=Sun, 06 Nov 1994 08:49:37 GMT; Max-Age=900; Path=/; "
            "Domain=example.test; HttpOnly; Secure; SameSite=Lax");
  EXPECT_EQ(cookies[1], "b=2; Path=/");
}

TEST(Ctx, RepliesAndHeaderSafety) {
  auto json = RunOne(Req("GET", "/t"), [](http::Ctx& c) {
    return c.Status(201).JSON(boost::json::object{{"a", 1}});
  });
  EXPECT_EQ(json.status, 201);
  EXPECT_EQ(json.body, R"({"a":1})");
  EXPECT_EQ(json.Header("content-type"), "application/json; charset=utf-8");

  auto redirect =
      RunOne(Req("GET", "/t"), [](http::Ctx& c) { return c.Redirect("/swagger/index.html"); });
  EXPECT_EQ(redirect.status, 302);
  EXPECT_EQ(redirect.Header("Location"), "/swagger/index.html");

  auto status = RunOne(Req("GET", "/t"), [](http::Ctx& c) { return c.SendStatus(404); });
  EXPECT_EQ(status.body, "Not Found");

  auto headers = RunOne(Req("GET", "/t"), [](http::Ctx& c) {
    // Names compare without regard to case: Set must remove both appended values, spelled X-A and
    // x-a, and leave a single field with "3".
    c.Append("X-A", "1");
    c.Append("x-a", "2");
    c.Set("X-A", "3");
    // Carriage return and line feed are dropped from the value, so the rest stays part of X-Evil
    // and cannot start a header of its own.
    c.Set("X-Evil", "a\r\nSet-Cookie: b=c");
    c.Locals<uint64_t>("langID", 7);
    EXPECT_EQ(*c.Locals<uint64_t>("langID"), 7u);
    EXPECT_EQ(c.Locals<std::string>("langID"), nullptr);  // wrong type
    EXPECT_EQ(c.Locals<uint64_t>("none"), nullptr);
    return c.Send("");
  });
  int count = 0;
  // Each comparison adds 0 or 1, so a leftover under either spelling would raise the count above
  // one.
  for (const auto& h : headers.headers) count += h.first == "X-A" || h.first == "x-a";
  EXPECT_EQ(count, 1);
  EXPECT_EQ(headers.Header("X-A"), "3");
  EXPECT_EQ(headers.Header("X-Evil"), "aSet-Cookie: b=c");
}

TEST(Ctx, SendFileByExtensionAndMissingFile) {
  const auto dir = std::filesystem::temp_directory_path() / "http_ctx_sendfile";
  std::filesystem::create_directories(dir);
  // The temporary stream closes at the end of this statement, so the content is on disk before
  // SendFile reads it.
  std::ofstream(dir / "page.html") << "<p>hi</p>";
  const std::string path = (dir / "page.html").string();
  auto ok = RunOne(Req("GET", "/t"), [&](http::Ctx& c) { return c.SendFile(path); });
  EXPECT_EQ(ok.status, 200);
  // File content is delivered in file_body, separate from body, and must exist before the next
  // line dereferences it.
  ASSERT_TRUE(ok.file_body);
  EXPECT_EQ(*ok.file_body, "<p>hi</p>");
  EXPECT_EQ(ok.Header("Content-Type"), "text/html; charset=utf-8");

  auto missing =
      RunOne(Req("GET", "/t"), [](http::Ctx& c) { return c.SendFile("img/favicon.ico"); });
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "sendfile: file img/favicon.ico not found");
  std::filesystem::remove_all(dir);
}

}  // namespace
