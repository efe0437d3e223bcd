/*
 * Checks how a URL is reduced to its origin and how a request is judged to come from a different
 * one. The first test compares strings directly. The second runs a table of header sets, giving
 * each row its own app whose handler stores the verdict in a local variable that is checked after
 * the in-process call.
 */
#include <gtest/gtest.h>

#include "lib/http/http.hpp"

namespace {

TEST(OriginOf, NormalisesSchemeHostAndDefaultPort) {
  EXPECT_EQ(http::OriginOf("HTTPS://Shop.Example:443/path?q#f"), "https://shop.example");
  EXPECT_EQ(http::OriginOf("http://shop.example:80"), "http://shop.example");
  EXPECT_EQ(http::OriginOf("https://shop.example:80"), "https://shop.example:80");
  EXPECT_EQ(http::OriginOf("http://[::1]:3000/"), "http://[::1]:3000");
  // Input without a usable origin gives an empty string: no scheme, a scheme other than http or
  // https, no host, or user information before the host.
  for (const char* bad : {"", "null", "shop.example", "ftp://shop.example", "https://",
                          "https://user@shop.example"}) {
    EXPECT_EQ(http::OriginOf(bad), "") << bad;
  }
}

TEST(FromOtherOrigin, ByFetchSiteOriginHostAndTheConfiguredOrigin) {
  struct Case {
    std::vector<http::HeaderField> headers;
    bool foreign;
  };
  // In the last row Host and Origin agree, yet the request is foreign because Sec-Fetch-Site says
  // cross-site.
  const std::vector<Case> cases = {
      {{{"Host", "bo.shop.example"}}, false},  // no browser header: a script
      {{{"Sec-Fetch-Site", "same-origin"}}, false},
      {{{"Sec-Fetch-Site", "none"}}, false},
      {{{"Sec-Fetch-Site", "Cross-Site"}}, true},
      {{{"Sec-Fetch-Site", "same-site"}}, true},
      {{{"Host", "bo.shop.example"}, {"Origin", "http://bo.shop.example"}}, false},
      {{{"Host", "bo.shop.example:80"}, {"Origin", "http://BO.shop.example"}}, false},
      {{{"Host", "bo.shop.example:8080"}, {"Origin", "http://bo.shop.example:8080"}}, false},
      {{{"Host", "bo.shop.example:8080"}, {"Origin", "http://bo.shop.example"}}, true},
      {{{"Host", "bo.shop.example"}, {"Origin", "https://www.shop.example"}}, true},
      {{{"Host", "bo.shop.example"}, {"Origin", "null"}}, true},
      {{{"Origin", "http://bo.shop.example"}}, true},  // no Host to compare with
      // Behind a TLS-terminating proxy that passes its own Host on: the configured origin.
      {{{"Host", "10.0.0.5:3000"}, {"Origin", "https://admin.shop.example"}}, false},
      {{{"Host", "10.0.0.5:3000"}, {"Origin", "http://admin.shop.example"}}, true},
      {{{"Host", "bo.shop.example"},
        {"Origin", "http://bo.shop.example"},
        {"Sec-Fetch-Site", "cross-site"}},
       true},
  };
  for (const Case& c : cases) {
    http::App app;
    bool foreign = false;
    app.Get("/", [&](http::Ctx& ctx) {
      foreign = http::FromOtherOrigin(ctx, "https://admin.shop.example/app");
      return ctx.Send("");
    });
    app.Test(http::Request{.method = "GET", .target = "/", .headers = c.headers});
    std::string shown;
    for (const auto& [k, v] : c.headers) shown += k + ": " + v + "; ";
    EXPECT_EQ(foreign, c.foreign) << shown;
  }
}

}  // namespace
