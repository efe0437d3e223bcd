// The fixed-content routes over one working directory that holds every file they serve. The
// layout never changes while the program runs, because opened files stay cached for a while.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/api/api.hpp"
#include "tests/app/delivery/web/general/fixture.hpp"

namespace general::testing {
namespace {

// Sends requests through Routes and compares status, headers and body with files the suite wrote
// beforehand. One WorkDir is filled before the first test and shared through a static pointer,
// while routes_ is built anew for each test. Tests that need other settings pass their own Config
// to a local Routes. The files hold different texts, so a matching body also tells which folder,
// or the entry page as fallback, gave the answer.
constexpr std::string_view kCache = "public, max-age=2592000";
constexpr std::string_view kEntry = "<p>entry page</p>";

// Reads from the source tree, whatever the working directory is. A file that cannot be opened
// gives an empty string, not an error, so two failed reads would compare equal.
std::string ReadRepoFile(const char* relative) {
  std::ifstream in(std::string(NORVO_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class GeneralRoutes : public ::testing::Test {
 protected:
  // Runs once, before the first fixture object exists, so the files are in place when routes_ is
  // constructed.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<WorkDir>();
    // Two decoys outside the public folder, one of them directly beside it. Both contain SECRET,
    // the marker that the path test searches for in every body.
    dir_->Write("secret.txt", "SECRET in the working directory");
    dir_->Write("assets/secret.txt", "SECRET beside the public files");
    dir_->Write("assets/public/img/favicon.ico", ReadRepoFile("assets/public/img/favicon.ico"));
    dir_->Write("assets/public/style.css", "body{}");
    dir_->Write("assets/public/robots.txt", "User-agent: *\nAllow: /\n");  // never served
    dir_->Write("assets/public/docs/index.html", "<p>public docs</p>");
    dir_->Write("assets/public/dist/index.html", std::string(kEntry));
    dir_->Write("assets/public/dist/app.js", "run()");
    dir_->Write("app/api/swagger/assets/x.js", "swagger asset");
    // The link's own path lies inside the public folder and has no dot-dot, so only resolving it
    // shows that it leads out.
    fs::create_symlink(dir_->Root() / "secret.txt", dir_->Root() / "assets/public/linked.txt");
  }
  // Destroys the directory when the suite ends, instead of leaving it to static destruction.
  static void TearDownTestSuite() { dir_.reset(); }

  static inline std::unique_ptr<WorkDir> dir_;
  Routes routes_;
};

TEST_F(GeneralRoutes, HealthReportsConfiguredNameAndVersionInAlphabeticalOrder) {
  config::Config cfg;
  cfg.App.Name = "Shop Office";
  cfg.App.Version = "2.4.1";
  Routes routes(cfg);
  for (const char* target : {"/health", "/Health", "/health/"}) {
    auto r = routes.Get(target);
    EXPECT_EQ(r.status, 200) << target;
    EXPECT_EQ(r.Header("Content-Type"), "application/json; charset=utf-8") << target;
    // Comparing the whole text pins the key order and the absence of spaces, which a comparison of
    // parsed JSON would miss.
    EXPECT_EQ(BodyOf(r), R"({"app":"Shop Office","status":"ok","version":"2.4.1"})") << target;
  }
}

TEST_F(GeneralRoutes, FaviconIsTheIconFromThePublicImages) {
  auto r = routes_.Get("/favicon.ico");
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.Header("Content-Type").starts_with("image/")) << r.Header("Content-Type");
  // Kept by the browser: pages ask for it on every change of address.
  EXPECT_EQ(r.Header("Cache-Control"), "public, max-age=86400");
  const std::string icon = BodyOf(r);
  EXPECT_EQ(icon, ReadRepoFile("assets/public/img/favicon.ico"));
  // An ICO file starts with reserved 0, type 1 and at least one image.
  ASSERT_GE(icon.size(), 22u);
  // The explicit length is needed: without it the string would end at the first zero byte and be
  // empty.
  EXPECT_EQ(icon.substr(0, 4), std::string("\0\0\1\0", 4));
  // Byte 4 is the low byte of the little-endian image count. The cast keeps values from 128 up
  // from turning negative where char is signed.
  EXPECT_GT(static_cast<unsigned char>(icon[4]), 0);
}

// With APP_DATA_DIR the files come from there, whatever the working directory holds.
TEST_F(GeneralRoutes, FilesComeFromTheDataDirectoryWhenOneIsSet) {
  // Written during the run, but in a folder of its own, so the files the other tests read stay as
  // they were.
  const fs::path data = dir_->Root() / "data";
  dir_->Write("data/assets/public/img/favicon.ico", "icon from data");
  dir_->Write("data/assets/public/dist/index.html", "<p>entry from data</p>");
  dir_->Write("data/app/api/swagger/assets/x.js", "asset from data");
  config::Config cfg;
  cfg.App.DataDir = data.string();
  Routes routes(cfg);
  EXPECT_EQ(BodyOf(routes.Get("/favicon.ico")), "icon from data");
  EXPECT_EQ(BodyOf(routes.Get("/some/client/route")), "<p>entry from data</p>");
  EXPECT_EQ(BodyOf(routes.Get("/swagger/assets/x.js")), "asset from data");
  // The working directory's own copy is not served.
  EXPECT_EQ(routes.Get("/style.css").status, 200);
  // The data directory has no style.css, so the request falls through to the entry page, also with
  // status 200. Only the body tells the two apart.
  EXPECT_EQ(BodyOf(routes.Get("/style.css")), "<p>entry from data</p>");
}

TEST_F(GeneralRoutes, SwaggerRedirectsToTheDocumentationPage) {
  auto r = routes_.Get("/swagger");
  EXPECT_EQ(r.status, 302);
  EXPECT_EQ(r.Header("Location"), "/swagger/index.html");
}

TEST_F(GeneralRoutes, DocumentationPageAndDocumentAreTheBuiltInTexts) {
  auto page = routes_.Get("/swagger/index.html");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.Header("Content-Type"), "text/html");
  EXPECT_EQ(page.Header("Content-Security-Policy"), "frame-ancestors 'none'");
  EXPECT_EQ(BodyOf(page), api::swaggerHTML);
  // Ties the compiled-in text to its source file: changing one without the other fails here.
  EXPECT_EQ(BodyOf(page), ReadRepoFile("app/api/swagger/index.html"));

  auto doc = routes_.Get("/openapi.json");
  EXPECT_EQ(doc.status, 200);
  EXPECT_EQ(doc.Header("Content-Type"), "application/json");
  EXPECT_EQ(BodyOf(doc), ReadRepoFile("app/api/openapi.json"));
  // With an error code, malformed JSON is reported by the expectation below instead of thrown as
  // an exception.
  boost::system::error_code ec;
  boost::json::parse(BodyOf(doc), ec);
  EXPECT_FALSE(ec) << ec.message();
}

TEST_F(GeneralRoutes, FrontEndFilesAreCachedForThirtyDaysExceptEntryPages) {
  struct Case {
    const char* target;
    std::string body;
    std::string_view cache_control;
  };
  // The rows follow the lookup order: public files, then the application build, then the entry
  // page. For example, /app.js is not in the public folder but is in dist. kCache is thirty days
  // in seconds: 30 * 86400 = 2592000.
  const Case cases[] = {
      {"/style.css", "body{}", kCache},
      {"/app.js", "run()", kCache},  // from the application build
      // Every index.html, wherever it is served from, is revalidated by the browser.
      {"/docs/", "<p>public docs</p>", "no-cache"},  // a directory answers with its index.html
      {"/docs/index.html", "<p>public docs</p>", "no-cache"},
      {"/", std::string(kEntry), "no-cache"},  // no index.html in the public files: the build's
      {"/index.html", std::string(kEntry), "no-cache"},
      // Client-side routes have no file: the entry page.
      {"/some/client/route", std::string(kEntry), "no-cache"},
      {"/orders/12?tab=lines", std::string(kEntry), "no-cache"},
      {"/swagger/assets/missing.js", std::string(kEntry), "no-cache"},
  };
  for (const auto& [target, body, cache_control] : cases) {
    auto r = routes_.Get(target);
    EXPECT_EQ(r.status, 200) << target;
    EXPECT_EQ(BodyOf(r), body) << target;
    EXPECT_EQ(r.Header("Cache-Control"), cache_control) << target;
    // Entry pages (revalidated) carry the page's security policy; other files need none.
    const bool entry = cache_control == "no-cache";
    EXPECT_EQ(r.Header("Referrer-Policy"), entry ? "no-referrer" : "") << target;
    EXPECT_EQ(r.Header("X-Robots-Tag"), entry ? "noindex" : "") << target;
    const std::string csp(r.Header("Content-Security-Policy"));
    // Checks both directions: an entry page must have a policy and any other file must have none.
    EXPECT_EQ(csp.empty(), !entry) << target;
    if (entry) {
      for (const char* directive : {"script-src 'self'", "object-src 'none'", "base-uri 'none'",
                                    "frame-ancestors 'none'"}) {
        // Searching for each directive leaves their order, and any further directives, open.
        EXPECT_NE(csp.find(directive), std::string::npos) << target << ": " << directive;
      }
    }
  }
  EXPECT_TRUE(routes_.Get("/style.css").Header("Content-Type").starts_with("text/css"));
  // The path has no extension, so the type has to come from the entry page that answers it.
  EXPECT_TRUE(routes_.Get("/x/y").Header("Content-Type").starts_with("text/html"));
}

// Crawler rules of their own, not the entry page, whatever the public files hold.
TEST_F(GeneralRoutes, RobotsTxtKeepsEveryCrawlerOffEveryPath) {
  for (const char* method : {"GET", "HEAD"}) {
    auto r = routes_.Do(method, "/robots.txt");
    EXPECT_EQ(r.status, 200) << method;
    EXPECT_EQ(r.Header("Content-Type"), "text/plain; charset=utf-8") << method;
    // "User-agent: *" and "Disallow: /" with their line ends are 14 + 12 = 26 bytes. HEAD
    // announces the same length but sends no body.
    EXPECT_EQ(r.Header("Content-Length"), "26") << method;
    // The std::string makes this a comparison of text; two const char pointers would compare
    // addresses.
    EXPECT_EQ(BodyOf(r), method == std::string("GET") ? "User-agent: *\nDisallow: /\n" : "");
  }
}

TEST_F(GeneralRoutes, SwaggerAssetsAreServedFromTheirFolder) {
  // The folder on disk is lower case, so the second spelling passes only if the route ignores
  // case.
  for (const char* target : {"/swagger/assets/x.js", "/Swagger/Assets/x.js"}) {
    auto r = routes_.Get(target);
    EXPECT_EQ(r.status, 200) << target;
    EXPECT_EQ(BodyOf(r), "swagger asset") << target;
    EXPECT_TRUE(r.Header("Content-Type").starts_with("text/javascript")) << target;
    EXPECT_EQ(r.Header("Cache-Control"), "") << target;
  }
}

TEST_F(GeneralRoutes, OtherMethodsOnFrontEndPathsAreNotAllowed) {
  for (const char* method : {"POST", "PUT", "DELETE"}) {
    auto r = routes_.Do(method, "/some/client/route");
    EXPECT_EQ(r.status, 405) << method;
    EXPECT_NE(r.Header("Allow").find("GET"), std::string_view::npos) << method;
  }
}

TEST_F(GeneralRoutes, StaticPathsNeverLeaveTheirRoots) {
  // The same climb in several spellings: plain, with encoded dots (%2e), slashes (%2f) or
  // backslashes (%5c), and encoded twice, where %252e becomes %2e after one decoding.
  for (const char* target : {
           "/../secret.txt", "/../../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E/%2E%2E/secret.txt",
           "/..%2fsecret.txt", "/..%2f..%2fsecret.txt", "/%2e%2e%2f%2e%2e%2fsecret.txt",
           "/img/../../secret.txt", "/docs/..%2f..%2f..%2fsecret.txt", "/..%5c..%5csecret.txt",
           "/....//....//secret.txt", "/%252e%252e/secret.txt",
           "/swagger/assets/../../../secret.txt",
           "/linked.txt",  // a link inside the root that points outside it
       }) {
    auto r = routes_.Get(target);
    // The status is left open, since a refusal and the entry page are both acceptable; what counts
    // is that no decoy text comes back.
    EXPECT_EQ(BodyOf(r).find("SECRET"), std::string::npos) << target;
  }
}

}  // namespace
}  // namespace general::testing
