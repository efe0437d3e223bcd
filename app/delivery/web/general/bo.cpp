#include <chrono>

#include "app/delivery/web/general/general.hpp"

namespace general {

namespace {

http::StaticOptions ClientCached() {
  http::StaticOptions options;
  options.max_age = std::chrono::seconds(2592000);  // 30 days
  options.revalidate_index = true;
  return options;
}

}  // namespace

void InitBo(http::Router& app) {
  app.Get("/*", http::Static("assets/public", ClientCached()));
  app.Get("/*", http::Static("assets/public/dist", ClientCached()));
  // Client-side routes have no file of their own. The entry page must be revalidated every time,
  // so that a new build reaches browsers at once.
  app.Get("/*", [](http::Ctx& c) -> http::Result {
    auto sent = c.SendFile("./assets/public/dist/index.html");
    if (sent) c.Set("Cache-Control", "no-cache");
    return sent;
  });
}

}  // namespace general
