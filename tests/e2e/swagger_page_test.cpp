// The documentation page in a real browser (headless Chromium) against the real binary: every
// operation of the OpenAPI document is rendered, and the page loads nothing from another origin,
// so it works without internet.
//
// The page is opened under a host name of its own (mapped to 127.0.0.1 inside the browser only),
// because the viewer skips some of its outside requests for pages on localhost.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "tests/e2e/front_end_dir.hpp"
#include "tests/support/browser/browser.hpp"
#include "tests/support/http_client/http_client.hpp"

namespace e2e {
namespace {

namespace json = boost::json;

constexpr std::string_view kHost = "docs.norvo.test";

using Operations = std::set<std::string>;  // "GET /api/v1/langs"

Operations Documented(uint16_t port) {
  http_client::Client client(port);
  auto reply = client.Do("GET", "/openapi.json");
  EXPECT_TRUE(reply.has_value());
  Operations ops;
  if (!reply) return ops;
  const json::value doc = json::parse(reply->body);
  for (const auto& [path, item] : doc.at("paths").as_object()) {
    for (const auto& [method, op] : item.as_object()) {
      std::string m(method);
      for (char& ch : m) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      ops.insert(m + " " + std::string(path));
    }
  }
  return ops;
}

// The operations the viewer shows: each block's method and path.
constexpr std::string_view kRendered = R"(
  Array.from(document.querySelectorAll('.opblock')).map(b =>
    b.querySelector('.opblock-summary-method').textContent + ' ' +
    b.querySelector('.opblock-summary-path').getAttribute('data-path')))";

Operations AsOperations(const json::value& v) {
  Operations ops;
  if (!v.is_array()) return ops;
  for (const auto& e : v.as_array()) ops.insert(std::string(e.as_string()));
  return ops;
}

TEST(SwaggerPage, RendersEveryOperationWithNothingFromAnotherOrigin) {
  ScratchDir dir;
  LayOutFrontEnd(dir.path());
  ASSERT_FALSE(HasFatalFailure());
  Service service = Service::Start(dir.path());
  const Operations documented = Documented(service.port);
  ASSERT_FALSE(documented.empty());

  auto program = browser::FindChromium();
  ASSERT_TRUE(program) << program.error().What();
  browser::Options options;
  options.program = *program;
  options.args = {fmt::format("--host-resolver-rules=MAP {} 127.0.0.1", kHost)};
  auto launched = browser::Chromium::Launch(std::move(options));
  ASSERT_TRUE(launched) << launched.error().What();
  browser::Chromium& chromium = **launched;
  ASSERT_TRUE(chromium.AttachToPage()) << chromium.LogTail();
  ASSERT_TRUE(chromium.Call("Network.enable")) << chromium.LogTail();
  const std::string origin = fmt::format("http://{}:{}", kHost, service.port);
  ASSERT_TRUE(chromium.Call("Page.navigate", {{"url", origin + "/swagger/index.html"}}));

  // The viewer renders after its scripts and the document have arrived; poll, with a limit that
  // only keeps a broken page from hanging the test.
  Operations rendered;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (rendered != documented && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto shown = chromium.Evaluate(kRendered);
    ASSERT_TRUE(shown) << shown.error().What();
    rendered = AsOperations(*shown);
  }
  EXPECT_EQ(rendered, documented) << chromium.LogTail();

  std::set<std::string> same_origin;
  for (const json::object& event : chromium.PageEvents()) {
    if (event.at("method") != "Network.requestWillBeSent") continue;
    const std::string url(event.at("params").at("request").at("url").as_string());
    // Inline images of the style sheet are no request to anyone.
    if (url.starts_with("data:")) continue;
    EXPECT_TRUE(url.starts_with(origin + "/")) << "the page requested " << url;
    same_origin.insert(url.substr(origin.size()));
  }
  for (const char* path : {"/swagger/index.html", "/swagger/assets/swagger-ui.css",
                           "/swagger/assets/swagger-ui-bundle.js",
                           "/swagger/assets/swagger-ui-standalone-preset.js", "/openapi.json"}) {
    EXPECT_TRUE(same_origin.contains(path)) << path << " was not requested";
  }
}

}  // namespace
}  // namespace e2e
