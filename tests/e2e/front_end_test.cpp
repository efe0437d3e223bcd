// The fixed content of the real binary as an API client and a browser see it: the end of the
// API's paths and the documentation viewer's files.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "lib/compress/compress.hpp"
#include "tests/e2e/front_end_dir.hpp"
#include "tests/support/decompress/decompress.hpp"
#include "tests/support/http_client/http_client.hpp"

namespace e2e {
namespace {

class FrontEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir();
    LayOutFrontEnd(dir_->path());
    // The entry page's copies, as scripts/setup makes them beside the build.
    const auto dist = dir_->path() / "assets/public/dist";
    WriteFile(dist / "index.html.br", compression::Brotli(kEntryPage));
    WriteFile(dist / "index.html.gz", compression::Gzip(kEntryPage));
    if (!HasFatalFailure()) service_ = new Service(Service::Start(dir_->path()));
  }
  static void TearDownTestSuite() {
    delete service_;
    delete dir_;
  }
  void SetUp() override { ASSERT_NE(service_, nullptr); }

  static http_client::Reply Do(std::string_view method, std::string_view target,
                               const std::vector<http_client::HeaderField>& headers = {}) {
    http_client::Client client(service_->port);
    auto reply = client.Do(method, target, headers);
    if (!reply) throw std::runtime_error("no reply");
    return *reply;
  }

  static inline ScratchDir* dir_ = nullptr;
  static inline Service* service_ = nullptr;
};

TEST_F(FrontEnd, UnknownApiPathsAnswer404InJsonWhateverTheMethod) {
  struct Case {
    const char* method;
    const char* target;
  };
  const Case cases[] = {
      {"GET", "/api/v1/nope"},  {"GET", "/API/V1/Nope/"},    {"GET", "/api"},
      {"POST", "/api/v1/nope"}, {"DELETE", "/api/v2/langs"}, {"PUT", "/api/v1/langs/x"},
  };
  for (const Case& c : cases) {
    http_client::Reply r = Do(c.method, c.target);
    EXPECT_EQ(r.status, 404) << c.method << " " << c.target;
    EXPECT_EQ(r.Header("Content-Type"), "application/json; charset=utf-8") << c.target;
    EXPECT_EQ(r.body, R"({"error":"Not Found"})") << c.method << " " << c.target;
  }
  // A path that an API route matches with another method keeps its 405.
  http_client::Reply wrong = Do("POST", "/api/v1/langs");
  EXPECT_EQ(wrong.status, 405);
  EXPECT_EQ(wrong.Header("Allow"), "GET, HEAD");
  // Outside /api/ the front end still answers.
  for (const char* target : {"/apis", "/apix/v1/nope", "/docs/api"}) {
    http_client::Reply r = Do("GET", target);
    EXPECT_EQ(r.status, 200) << target;
    EXPECT_EQ(r.body, kEntryPage) << target;
  }
}

TEST_F(FrontEnd, DocumentationViewerFilesAreServedFromTheirFolder) {
  for (const char* name :
       {"swagger-ui.css", "swagger-ui-bundle.js", "swagger-ui-standalone-preset.js"}) {
    std::ifstream in(SwaggerAssets() / name, std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), {}};
    http_client::Reply r = Do("GET", std::string("/swagger/assets/") + name);
    EXPECT_EQ(r.status, 200) << name;
    EXPECT_EQ(r.body.size(), file.size()) << name;
    EXPECT_TRUE(r.body == file) << name;
  }
  // A name the folder lacks falls through to the front end.
  EXPECT_EQ(Do("GET", "/swagger/assets/none.js").body, kEntryPage);
}

static std::string SourceFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// What a browser receives: the copies made ahead of time for files, a copy made once for the
// OpenAPI document; each decodes to what an uncompressed reply holds.
TEST_F(FrontEnd, FilesAndTheDocumentTravelCompressedWhenAccepted) {
  struct Case {
    std::string target;
    std::string content;
  };
  const std::vector<Case> cases = {
      {"/swagger/assets/swagger-ui-bundle.js",
       SourceFile(SwaggerAssets() / "swagger-ui-bundle.js")},
      {"/swagger/assets/swagger-ui.css", SourceFile(SwaggerAssets() / "swagger-ui.css")},
      {"/some/client/route", std::string(kEntryPage)},
      {"/", std::string(kEntryPage)},
      {"/openapi.json",
       SourceFile(std::filesystem::path(NORVO_SOURCE_DIR) / "app/api/openapi.json")},
  };
  for (const Case& c : cases) {
    for (const std::string coding : {"br", "gzip", ""}) {
      const auto r =
          Do("GET", c.target, {{"Accept-Encoding", coding.empty() ? "identity" : coding}});
      EXPECT_EQ(r.status, 200) << c.target << " " << coding;
      EXPECT_EQ(r.Header("Content-Encoding"), coding) << c.target;
      EXPECT_EQ(r.Header("Vary"), "Accept-Encoding") << c.target << " " << coding;
      EXPECT_TRUE(decompress::Decode(coding, r.body) == c.content) << c.target << " " << coding;
      if (!coding.empty() && c.content.size() > 1000) {  // the test's entry page is tiny
        EXPECT_LT(r.body.size(), c.content.size() / 3) << c.target << " " << coding;
      }
      // HEAD announces what GET sends.
      http_client::Client client(service_->port);
      client.Send("HEAD", c.target, {{"Accept-Encoding", coding.empty() ? "identity" : coding}});
      const auto head = client.Read(/*head_request=*/true);
      ASSERT_TRUE(head.has_value());
      EXPECT_EQ(head->Header("Content-Length"), std::to_string(r.body.size())) << c.target;
      EXPECT_EQ(head->Header("Content-Encoding"), coding) << c.target;
    }
  }
}

}  // namespace
}  // namespace e2e
