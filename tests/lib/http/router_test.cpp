/*
 * Runs an http::App in-process through App::Test, so no socket or thread is involved. Each test
 * registers handlers, passes in a request built by Req and checks the response that comes back.
 * Handlers from Say answer and so end the chain, while middleware records or marks something and
 * then calls Next. The body, headers and recorded names together therefore show which entries ran
 * and in what order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/http/http.hpp"

namespace {

// The target is stored raw, so it may carry a query string, as in /HEALTH?x=1. No headers or body
// are set.
http::Request Req(std::string method, std::string target) {
  http::Request r;
  r.method = std::move(method);
  r.target = std::move(target);
  r.remote_ip = "127.0.0.1";
  return r;
}

// The lambda keeps its own copy of the text, so the handler outlives this call. It does not call
// Next, so entries registered after it are not reached once it matches.
http::Handler Say(std::string text) {
  return [text](http::Ctx& c) { return c.Send(text); };
}

TEST(Router, TriesEntriesInRegistrationOrder) {
  http::App app;
  std::vector<std::string> seen;
  // The middleware and the first /a entry both call Next, and the second /a entry answers. The
  // third would change the body to "never" if the chain ran on past an answer.
  app.Use([&](http::Ctx& c) {
    seen.push_back("mw");
    return c.Next();
  });
  app.Get("/a", [&](http::Ctx& c) {
    seen.push_back("first");
    return c.Next();  // passes on to the next matching entry
  });
  app.Get("/a", Say("second"));
  app.Get("/a", Say("never"));
  auto r = app.Test(Req("GET", "/a"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "second");
  EXPECT_EQ(seen, (std::vector<std::string>{"mw", "first"}));
}

TEST(Router, PathsIgnoreCaseAndTrailingSlash) {
  http::App app;
  app.Get("/health", Say("ok"));
  app.Get("/", Say("root"));
  // The last target also carries a query, which must not take part in the match.
  for (const char* target : {"/health", "/Health", "/health/", "/HEALTH?x=1"}) {
    auto r = app.Test(Req("GET", target));
    EXPECT_EQ(r.status, 200) << target;
    EXPECT_EQ(r.body, "ok") << target;
  }
  EXPECT_EQ(app.Test(Req("GET", "/")).body, "root");
  // /healthx begins with the text of a route but is a different segment, so it must not match.
  EXPECT_EQ(app.Test(Req("GET", "/healthx")).status, 404);
}

TEST(Router, HeadAnswersGetRoutesWithoutBody) {
  http::App app;
  app.Get("/x", Say("hello"));
  auto r = app.Test(Req("HEAD", "/x"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "");
  // The length is that of the body a GET would get, "hello", although the body itself is dropped.
  EXPECT_EQ(r.Header("Content-Length"), "5");
}

TEST(Router, NothingAnswersGives404Or405WithAllow) {
  http::App app;
  app.Get("/h", Say("ok"));
  app.Put("/h", Say("ok"));
  app.Post("/p", Say("ok"));
  auto not_found = app.Test(Req("GET", "/nope"));
  EXPECT_EQ(not_found.status, 404);
  EXPECT_EQ(not_found.body, "Not Found");

  // /H/ matches the path /h by the case and slash rules, but no POST is registered there, so the
  // answer is 405 and not 404. Allow lists HEAD because a GET route answers it too.
  auto wrong = app.Test(Req("POST", "/H/"));
  EXPECT_EQ(wrong.status, 405);
  EXPECT_EQ(wrong.body, "Method Not Allowed");
  EXPECT_EQ(wrong.Header("Allow"), "GET, HEAD, PUT");

  // Without a GET route HEAD is not offered either, so POST stands alone.
  EXPECT_EQ(app.Test(Req("GET", "/p")).Header("Allow"), "POST");
}

TEST(Router, ErrorsGoThroughTheErrorHandler) {
  http::Config cfg;
  cfg.error_handler = [](http::Ctx& c, const errors::Error& err) {
    // A zero code becomes 500. The router's own errors carry their status, which is how DELETE
    // /fail below keeps its 405.
    c.Status(err.Code() ? err.Code() : 500);
    return c.JSON(boost::json::object{{"error", err.What()}});
  };
  http::App app(cfg);
  app.Get("/fail", [](http::Ctx&) -> http::Result { return errors::Fail(errors::New("boom")); });
  auto r = app.Test(Req("GET", "/fail"));
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, R"({"error":"boom"})");
  EXPECT_EQ(r.Header("Content-Type"), "application/json; charset=utf-8");
  auto missing = app.Test(Req("DELETE", "/fail"));
  EXPECT_EQ(missing.status, 405);
  EXPECT_EQ(missing.body, R"({"error":"Method Not Allowed"})");
}

TEST(Router, MiddlewarePrefixMatchesWholeSegments) {
  http::App app;
  app.Use("/api/v1/restricted", [](http::Ctx& c) {
    // The header is set before passing on, so its presence on the final response tells whether
    // this middleware ran. The catch-all route answers every case, which keeps the body the same.
    c.Set("X-Guard", "yes");
    return c.Next();
  });
  app.Get("/*", Say("any"));
  struct Case {
    const char* target;
    bool guarded;
  } cases[] = {
      {"/api/v1/restricted", true},
      {"/api/v1/restricted/", true},
      {"/API/V1/Restricted/x/y", true},
      {"/api/v1/restrictedX", false},
      {"/api/v1", false},
      {"/other", false},
  };
  // /api/v1/restrictedX shares all the characters of the prefix but lengthens its last segment,
  // and /api/v1 stops short of it, so neither is guarded.
  for (const auto& tc : cases) {
    auto r = app.Test(Req("GET", tc.target));
    EXPECT_EQ(r.body, "any") << tc.target;
    EXPECT_EQ(!r.Header("X-Guard").empty(), tc.guarded) << tc.target;
  }
}

TEST(Router, GroupsPrefixRoutesAndInstallMiddlewareAtCreation) {
  http::App app;
  std::vector<std::string> seen;
  // Makes a middleware that logs its name and passes on. The name is copied into the handler,
  // while seen is shared by reference.
  auto mark = [&](std::string name) {
    return [&seen, name](http::Ctx& c) {
      seen.push_back(name);
      return c.Next();
    };
  };
  auto api = app.MakeGroup("/api/v1");
  auto pub = api.MakeGroup("/public");
  // The group's middleware is tied to the prefix as soon as the group is made, not to the routes
  // added later.
  auto restricted = api.MakeGroup("/restricted", {mark("auth")});
  pub.Post("/login", Say("login"));
  restricted.Get("/thing", Say("thing"));
  api.Get("/langs/", Say("langs"));
  app.Get("/*", Say("spa"));

  EXPECT_EQ(app.Test(Req("POST", "/api/v1/public/login")).body, "login");
  EXPECT_EQ(app.Test(Req("GET", "/api/v1/langs")).body, "langs");
  // The public and langs requests lie outside /restricted, so "auth" has not run yet.
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(app.Test(Req("GET", "/api/v1/restricted/thing")).body, "thing");
  // No route in the group matches, so the catch-all answers, yet the group's middleware still runs
  // first. That accounts for the second "auth".
  EXPECT_EQ(app.Test(Req("GET", "/api/v1/restricted/none")).body, "spa");
  EXPECT_EQ(seen, (std::vector<std::string>{"auth", "auth"}));

  auto routes = app.Routes();
  // Login, thing, langs and the catch-all are listed in registration order. The group's middleware
  // is not counted as a route.
  ASSERT_EQ(routes.size(), 4u);
  EXPECT_EQ(routes[0].method, "POST");
  EXPECT_EQ(routes[0].path, "/api/v1/public/login");
  EXPECT_EQ(routes[1].path, "/api/v1/restricted/thing");
}

TEST(Router, ExceptionWithoutRecoverStillAnswers500) {
  http::App app;
  // No Recover middleware is installed, so the app itself must turn the exception into an error.
  // The default error handler then sends its message as the body.
  app.Get("/x", [](http::Ctx&) -> http::Result { throw std::runtime_error("fault"); });
  auto r = app.Test(Req("GET", "/x"));
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "fault");
}

}  // namespace
