/*
 * Checks which files a static handler serves from its root directory, with which headers, and
 * which requests it leaves to the next route. The fixture builds a new tree on disk before each
 * test: files inside the root, others beside it, and symlinks that lead out of it. Get sends one
 * request through a new App whose last route answers "fallback", so that body means the handler
 * declined, while other text tells which file was chosen. Tests that change files between requests
 * depend on the handler's cache setting, so their order of writes and requests matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lib/http/http.hpp"

namespace fs = std::filesystem;

namespace {

class StaticFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart and the test name keeps tests of one process apart,
    // as in http_static_4242_MissingRootPassesOn.
    base_ =
        fs::temp_directory_path() / ("http_static_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that ended before TearDown may have left the same directory behind, and create_symlink
    // throws when the link already exists.
    fs::remove_all(base_);
    fs::create_directories(base_ / "root/sub");
    // Stays without an index.html, so a directory that exists but has nothing to serve can be told
    // from a missing one.
    fs::create_directories(base_ / "root/empty");
    Write("root/style.css", "body{}");
    Write("root/sub/index.html", "<sub>");
    Write("root/a b.txt", "spaced");
    Write("secret.txt", "SECRET");
    // The sibling's path begins with the root's own path as text, so a bounds check that only
    // compared string prefixes would let it through.
    Write("root-sibling/x.txt", "SIBLING");
    fs::create_symlink(base_ / "secret.txt", base_ / "root/link.txt");
    // Leads back to the root's parent: /up/secret.txt reaches the outside file with no ".." in the
    // target.
    fs::create_directory_symlink(base_, base_ / "root/up");
  }
  void TearDown() override { fs::remove_all(base_); }

  // `rel` starts at base_, not at the served root, hence the "root/" in the callers. An existing
  // file is truncated, and the temporary stream closes at the end of the statement, so the content
  // is written out before the next request.
  void Write(const std::string& rel, const std::string& content) {
    fs::create_directories((base_ / rel).parent_path());
    std::ofstream(base_ / rel) << content;
  }

  // The root's handler first, then a fallback that shows whether the request was passed on.
  http::Response Get(const std::string& target, http::StaticOptions opts = {},
                     const std::string& method = "GET",
                     std::vector<http::HeaderField> headers = {}) {
    // App and handler are new on each call, yet the kept.txt check expects a second call to return
    // the first call's content. What the handler keeps must therefore outlive a single App.
    http::App app;
    app.Use([](http::Ctx& c) {
      c.Set("X-Cors", "1");
      return c.Next();
    });
    // Registered under the request's own method, so a POST does reach the static handler and it is
    // the handler itself that has to decline.
    app.Add(method, "/*", http::Static((base_ / "root").string(), opts));
    app.Add(method, "/*", [](http::Ctx& c) { return c.Send("fallback"); });
    return app.Test(http::Request{.method = method, .target = target, .headers = headers});
  }

  // File content arrives through file_body and handler text through body; comparing body alone
  // would miss served files.
  static std::string Body(const http::Response& r) { return r.file_body ? *r.file_body : r.body; }

  fs::path base_;
};

TEST_F(StaticFiles, ServesFilesWithTypeAndCacheControl) {
  http::StaticOptions opts;
  // Thirty days, 30 * 86400 seconds, which has to appear unchanged as the max-age value.
  opts.max_age = std::chrono::seconds(2592000);
  auto css = Get("/style.css", opts);
  EXPECT_EQ(Body(css), "body{}");
  EXPECT_EQ(css.Header("Content-Type"), "text/css; charset=utf-8");
  EXPECT_EQ(css.Header("Cache-Control"), "public, max-age=2592000");

  auto plain = Get("/a%20b.txt");
  EXPECT_EQ(Body(plain), "spaced");
  EXPECT_EQ(plain.Header("Cache-Control"), "");

  // A directory answers with its index.html whether or not the target ends in a slash, and without
  // a redirect in between.
  EXPECT_EQ(Body(Get("/sub/")), "<sub>");
  EXPECT_EQ(Body(Get("/sub")), "<sub>");
  // The type follows the index file, since "/sub" has no extension to go by.
  EXPECT_EQ(Get("/sub").Header("Content-Type"), "text/html; charset=utf-8");

  // HEAD reports the six bytes of "body{}" but carries no content.
  auto head = Get("/style.css", {}, "HEAD");
  EXPECT_EQ(head.Header("Content-Length"), "6");
  EXPECT_EQ(Body(head), "");
}

TEST_F(StaticFiles, MissingFilesAndOtherMethodsPassOn) {
  for (const char* target : {"/nope.css", "/empty", "/empty/", "/sub/nope"}) {
    auto r = Get(target);
    EXPECT_EQ(Body(r), "fallback") << target;
    EXPECT_EQ(r.status, 200) << target;
    // This is the fallback's own type: the static handler must not leave a header behind when it
    // passes on.
    EXPECT_EQ(r.Header("Content-Type"), "text/plain; charset=utf-8") << target;
    EXPECT_EQ(r.Header("X-Cors"), "1") << target;  // earlier middleware's headers survive
  }
  EXPECT_EQ(Body(Get("/style.css", {}, "POST")), "fallback");
}

TEST_F(StaticFiles, NoPathLeavesTheRoot) {
  // The spellings cover plain and percent-encoded dots and slashes in either hex case,
  // backslashes, a NUL byte, symlinks and the sibling directory. In the double-encoded ones, %252e
  // decodes once to the literal text %2e and would become a dot only if decoded again.
  const char* attempts[] = {
      "/../secret.txt",
      "/sub/../../secret.txt",
      "/%2e%2e/secret.txt",
      "/%2E%2E/secret.txt",
      "/..%2fsecret.txt",
      "/..%2Fsecret.txt",
      "/sub/..%2f..%2fsecret.txt",
      "/%252e%252e/secret.txt",
      "/%252e%252e%252fsecret.txt",
      "/..\\secret.txt",
      "/..%5csecret.txt",
      "/%2e%2e%5csecret.txt",
      "/secret.txt%00.css",
      "/link.txt",
      "/up/secret.txt",
      "/../root-sibling/x.txt",
      "/%2e%2e/root-sibling/x.txt",
      "/.%2e/secret.txt",
  };
  for (const char* target : attempts) {
    auto r = Get(target);
    // Expecting the fallback, rather than just the absence of the outside content, also rules out
    // an error answer from the handler.
    EXPECT_EQ(Body(r), "fallback") << target;
  }
}

TEST_F(StaticFiles, StripPrefixAndCacheLifetime) {
  http::StaticOptions opts;
  opts.strip_prefix = "/swagger/assets";
  EXPECT_EQ(Body(Get("/swagger/assets/style.css", opts)), "body{}");
  // The prefix matches without regard to case, and the remaining "/sub/" is looked up as usual.
  EXPECT_EQ(Body(Get("/Swagger/Assets/sub/", opts)), "<sub>");
  // A prefix has to end at a segment boundary; here an "X" follows it directly.
  EXPECT_EQ(Body(Get("/swagger/assetsX/style.css", opts)), "fallback");
  EXPECT_EQ(Body(Get("/style.css", opts)), "fallback");

  // Opened files are kept for cache_duration; with none, a change shows at once.
  http::StaticOptions no_cache;
  no_cache.cache_duration = std::chrono::seconds(0);
  Write("root/fresh.txt", "one");
  EXPECT_EQ(Body(Get("/fresh.txt", no_cache)), "one");
  Write("root/fresh.txt", "two");
  EXPECT_EQ(Body(Get("/fresh.txt", no_cache)), "two");

  // With the default cache_duration the second request must still see "one", so the default has to
  // be longer than the gap between the two calls.
  Write("root/kept.txt", "one");
  EXPECT_EQ(Body(Get("/kept.txt")), "one");
  Write("root/kept.txt", "two");
  EXPECT_EQ(Body(Get("/kept.txt")), "one");
}

TEST_F(StaticFiles, MissingRootPassesOn) {
  // Get would serve base_/root, which exists, so this test builds its own App over a directory
  // that was not created.
  http::App app;
  app.Get("/*", http::Static((base_ / "absent").string()));
  app.Get("/*", [](http::Ctx& c) { return c.Send("fallback"); });
  EXPECT_EQ(app.Test(http::Request{.method = "GET", .target = "/style.css"}).body, "fallback");
}

// Copies made ahead of time go out in place of their file, the best one the request accepts.
TEST_F(StaticFiles, PrecompressedCopiesAsAcceptEncodingAllows) {
  // The copies hold plain text instead of compressed data, so the body alone shows which file was
  // picked. They are written after their originals because a copy older than its file is refused.
  Write("root/app.js", "the script");
  Write("root/app.js.br", "brotli copy");
  Write("root/app.js.gz", "gzip copy");
  Write("root/plain.js", "no copies");
  Write("root/only.js", "gzip only");
  Write("root/only.js.gz", "gzip copy of only");
  http::StaticOptions opts;
  opts.precompressed = true;
  opts.cache_duration = std::chrono::seconds(0);
  struct Case {
    const char* path;
    const char* accept;  // nullptr: no header
    const char* coding;  // "" for the file itself
    const char* body;
  };
  // A coding without a weight counts as 1, so "br;q=0.5, gzip" picks gzip, while equal weights go
  // to br. In "br;q=0, *;q=0.1" the zero rules br out and the wildcard still admits gzip.
  const Case cases[] = {
      {"/app.js", nullptr, "", "the script"},
      {"/app.js", "gzip, deflate, br", "br", "brotli copy"},
      {"/app.js", "gzip", "gzip", "gzip copy"},
      {"/app.js", "x-gzip", "gzip", "gzip copy"},
      {"/app.js", "BR", "br", "brotli copy"},
      {"/app.js", "br;q=0.5, gzip", "gzip", "gzip copy"},
      {"/app.js", "br;q=0.8, gzip;q=0.8", "br", "brotli copy"},
      {"/app.js", "*", "br", "brotli copy"},
      {"/app.js", "br;q=0, *;q=0.1", "gzip", "gzip copy"},
      {"/app.js", "gzip;q=0, br;q=0.000", "", "the script"},
      {"/app.js", "br;q=high, gzip", "gzip", "gzip copy"},  // a malformed weight counts for nothing
      {"/app.js", "identity, deflate", "", "the script"},
      {"/app.js.br", "br", "", "brotli copy"},  // a copy asked for by name is just a file
      {"/plain.js", "br, gzip", "", "no copies"},
      {"/only.js", "br, gzip", "gzip", "gzip copy of only"},
  };
  for (const Case& c : cases) {
    std::vector<http::HeaderField> headers;
    if (c.accept) headers.emplace_back("Accept-Encoding", c.accept);
    for (const char* method : {"GET", "HEAD"}) {
      const std::string what =
          std::string(method) + " " + c.path + " " + (c.accept ? c.accept : "");
      auto r = Get(c.path, opts, method, headers);
      EXPECT_EQ(r.status, 200) << what;
      EXPECT_EQ(r.Header("Content-Encoding"), c.coding) << what;
      // Expected even where the file itself goes out, as for /plain.js, because a shared cache
      // must know that the answer may depend on the request's header.
      EXPECT_EQ(r.Header("Vary"), "Accept-Encoding") << what;
      // The length is that of the file chosen: 11 for "brotli copy", not the 10 of "the script",
      // and the same for HEAD.
      EXPECT_EQ(r.Header("Content-Length"), std::to_string(std::string_view(c.body).size()))
          << what;
      EXPECT_EQ(Body(r), method == std::string("GET") ? c.body : "") << what;
      if (std::string_view(c.path) != "/app.js.br") {
        EXPECT_EQ(r.Header("Content-Type"), "text/javascript; charset=utf-8") << what;
      }
      EXPECT_EQ(r.Header("Accept-Ranges"), "") << what;
    }
  }
  // Ranges stay unsupported: the whole copy, 200.
  auto ranged = Get("/app.js", opts, "GET", {{"Accept-Encoding", "br"}, {"Range", "bytes=0-1"}});
  EXPECT_EQ(ranged.status, 200);
  EXPECT_EQ(Body(ranged), "brotli copy");
  // Without the option the copies are only files of their own.
  opts.precompressed = false;
  auto off = Get("/app.js", opts, "GET", {{"Accept-Encoding", "br"}});
  EXPECT_EQ(Body(off), "the script");
  EXPECT_EQ(off.Header("Vary"), "");
}

// A stale copy or one that leads out of the root is never sent.
TEST_F(StaticFiles, StaleOrEscapingCopiesAreNotUsed) {
  Write("root/old.js", "new content");
  Write("root/old.js.br", "copy of the old content");
  const auto now = fs::last_write_time(base_ / "root/old.js");
  // Without this the copy, written last, would count as current.
  fs::last_write_time(base_ / "root/old.js.br", now - std::chrono::hours(1));
  Write("root/out.js", "inside");
  fs::create_symlink(base_ / "secret.txt", base_ / "root/out.js.br");
  // Newer than its file, so only the root's bounds can refuse it.
  fs::last_write_time(base_ / "secret.txt", now + std::chrono::hours(1));
  http::StaticOptions opts;
  opts.precompressed = true;
  opts.cache_duration = std::chrono::seconds(0);
  EXPECT_EQ(Body(Get("/old.js", opts, "GET", {{"Accept-Encoding", "br"}})), "new content");
  auto out = Get("/out.js", opts, "GET", {{"Accept-Encoding", "br"}});
  EXPECT_EQ(Body(out), "inside");
  EXPECT_EQ(out.Header("Content-Encoding"), "");
}

}  // namespace
