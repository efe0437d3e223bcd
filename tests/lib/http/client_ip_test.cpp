/*
 * Pins how a client's address is derived from the connecting peer and the X-Forwarded-For entries.
 * The rule is first checked directly on http::ClientAddress with a table of peers, then end to end
 * through an App, where the handler's reply and the request log must agree on the address.
 */
#include <gtest/gtest.h>

#include <vector>

#include "lib/http/http.hpp"

namespace {

// A text that does not parse fails the test but is left out of the result. EXPECT is used because
// the ASSERT macros cannot return from a function that has a return value.
std::vector<http::Network> Networks(std::initializer_list<const char*> texts) {
  std::vector<http::Network> out;
  for (const char* t : texts) {
    auto net = http::ParseNetwork(t);
    EXPECT_TRUE(net) << t;
    if (net) out.push_back(*net);
  }
  return out;
}

TEST(ClientAddress, ParseNetworkRefusesWhatIsNoNetwork) {
  // The prefix lengths 33 and 129 are one past the widest for IPv4 and IPv6.
  for (const char* bad : {"", "10.0.0", "10.0.0.1/33", "10.0.0.1/", "10.0.0.1/x", "::1/129",
                          "example.com", "10.0.0.1/8/1", "10.0.0.1/-1"}) {
    EXPECT_FALSE(http::ParseNetwork(bad)) << bad;
  }
  // Surrounding blanks are accepted, and so are address bits beyond the prefix, here the 1.2.3
  // after the first 8 bits.
  EXPECT_TRUE(http::ParseNetwork(" 10.1.2.3/8 "));
}

TEST(ClientAddress, FromTrustedProxiesOnly) {
  const auto trusted = Networks({"10.0.0.0/8", "192.0.2.7", "2001:db8::/32"});
  struct Case {
    const char* name;
    const char* peer;
    std::vector<std::string_view> forwarded;
    const char* want;
  };
  const Case cases[] = {
      {"untrusted peer: header ignored", "203.0.113.5", {"198.51.100.1"}, "203.0.113.5"},
      {"trusted peer, no header", "10.1.1.1", {}, "10.1.1.1"},
      {"trusted peer", "10.1.1.1", {"198.51.100.1"}, "198.51.100.1"},
      {"a single trusted address", "192.0.2.7", {"198.51.100.1"}, "198.51.100.1"},
      {"next to it is not trusted", "192.0.2.8", {"198.51.100.1"}, "192.0.2.8"},
      {"client-written entries left of the last untrusted are ignored",
       "10.1.1.1",
       {"1.1.1.1, 198.51.100.1, 10.2.2.2"},
       "198.51.100.1"},
      {"several header lines in order", "10.1.1.1", {"1.1.1.1", "198.51.100.1"}, "198.51.100.1"},
      {"only proxies: the farthest", "10.1.1.1", {"10.3.3.3, 10.2.2.2"}, "10.3.3.3"},
      {"garbage ends the walk at the last proxy", "10.1.1.1", {"1.1.1.1, junk"}, "10.1.1.1"},
      {"blanks and empty entries", "10.1.1.1", {" 198.51.100.1 ,, "}, "198.51.100.1"},
      {"IPv6 client, canonical form", "10.1.1.1", {"2001:DB9:0:0::1"}, "2001:db9::1"},
      {"IPv6 proxy", "2001:db8::5", {"198.51.100.1"}, "198.51.100.1"},
      {"mapped IPv4 peer", "::ffff:10.1.1.1", {"198.51.100.1"}, "198.51.100.1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(http::ClientAddress(c.peer, c.forwarded, trusted), c.want) << c.name;
  }
  EXPECT_EQ(http::ClientAddress("10.1.1.1", std::vector<std::string_view>{"198.51.100.1"}, {}),
            "10.1.1.1")
      << "nothing trusted";
}

TEST(ClientAddress, RequestLogShowsTheClientAddress) {
  http::Config cfg;
  cfg.trusted_proxies = Networks({"10.0.0.0/8"});
  http::App app(cfg);
  app.Use(http::RequestLogger());
  app.Get("/ip", [](http::Ctx& c) { return c.Send(c.ClientIP()); });
  testing::internal::CaptureStdout();
  // The header name is lower case here and mixed case in the direct request, so the lookup must
  // ignore case.
  auto proxied = app.Test({.method = "GET",
                           .target = "/ip",
                           .headers = {{"x-forwarded-for", "198.51.100.1"}},
                           .remote_ip = "10.0.0.9"});
  auto direct = app.Test({.method = "GET",
                          .target = "/ip",
                          .headers = {{"X-Forwarded-For", "198.51.100.1"}},
                          .remote_ip = "203.0.113.5"});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(proxied.body, "198.51.100.1");
  EXPECT_EQ(direct.body, "203.0.113.5");
  // The leading "] " ties the match to the column right after the timestamp.
  EXPECT_NE(out.find("] 198.51.100.1 200 - "), std::string::npos) << out;
  EXPECT_NE(out.find("] 203.0.113.5 200 - "), std::string::npos) << out;
}

}  // namespace
