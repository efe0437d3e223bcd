// The query string and the Cookie header, read through a request context. Fields: the query,
// the Cookie header, a parameter name, a value. The value is also appended in encoded form
// under a name of its own, and must come back unchanged from both readers.

#include <string>

#include "fuzz/app.hpp"
#include "fuzz/input.hpp"
#include "lib/http/http.hpp"

namespace {

constexpr std::string_view kName = "zz_fuzz";

std::string Encode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : value) {
    out += '%';
    out += kHex[ch >> 4];
    out += kHex[ch & 15];
  }
  return out;
}

// What a cookie value may hold unquoted and untrimmed.
std::string CookieSafe(std::string_view value) {
  std::string out;
  for (char ch : value) {
    if (ch > 0x20 && ch < 0x7f && ch != ';' && ch != '"' && ch != ',' && ch != '\\') out += ch;
  }
  return out;
}

struct Probe {
  std::string name, value, cookie_value;
  bool check_query = false, check_cookie = false;
};
Probe probe;

http::Result Step(http::Ctx& c) {
  (void)c.Query(probe.name);
  (void)c.Cookies(probe.name);
  (void)c.Path();
  if (probe.check_query) FUZZ_CHECK(c.Query(kName, "\x01") == probe.value);
  if (probe.check_cookie) FUZZ_CHECK(c.Cookies(kName, "\x01") == probe.cookie_value);
  return c.SendStatus(204);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto f = fuzz::Fields(data, size, 4);
  probe.name = std::string(f[2]);
  probe.value = std::string(f[3]);
  probe.cookie_value = CookieSafe(f[3]);
  // An earlier parameter or cookie could carry the same name (a '%' can spell it).
  probe.check_query =
      f[0].find(kName) == std::string_view::npos && f[0].find('%') == std::string_view::npos;
  probe.check_cookie = f[1].find(kName) == std::string_view::npos;

  http::Request req;
  req.method = "GET";
  req.target = "/p?" + std::string(f[0]) + "&" + std::string(kName) + "=" + Encode(f[3]);
  req.headers = {
      {"Cookie", std::string(f[1]) + "; " + std::string(kName) + "=" + probe.cookie_value}};
  const http::Response res = fuzz::OneStepApp(Step).Test(std::move(req));
  FUZZ_CHECK(res.status == 204);
  return 0;
}
