// Body binding by content type: JSON, URL-encoded and multipart forms. Fields: the Content-Type
// header and the body. A body binds to an object whose members are all texts (forms) or fails
// with an error; it never throws or crashes.

#include <boost/json/object.hpp>
#include <string>

#include "fuzz/app.hpp"
#include "fuzz/input.hpp"
#include "lib/http/http.hpp"
#include "lib/http/text.hpp"

namespace {

http::Result Step(http::Ctx& c) {
  auto bound = c.Bind();
  if (!bound) return c.SendStatus(400);
  if (!http::text::EqualFold(http::text::MediaType(c.Get("Content-Type")), "application/json")) {
    for (const auto& member : *bound) FUZZ_CHECK(member.value().is_string());
  }
  return c.SendStatus(204);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto f = fuzz::Fields(data, size, 2);
  http::Request req;
  req.method = "POST";
  req.target = "/bind";
  req.headers = {{"Content-Type", std::string(f[0])}};
  req.body = std::string(f[1]);
  const http::Response res = fuzz::OneStepApp(Step).Test(std::move(req));
  FUZZ_CHECK(res.status == 204 || res.status == 400);
  return 0;
}
