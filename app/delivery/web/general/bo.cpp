#include <chrono>

#include "app/delivery/web/general/general.hpp"

namespace general {

namespace {

http::StaticOptions ClientCached() {
  http::StaticOptions options;
  options.max_age = std::chrono::seconds(2592000);  // 30 days
  return options;
}

}  // namespace

void InitBo(http::Router& app) {
  app.Get("/*", http::Static("assets/public", ClientCached()));
  app.Get("/*", http::Static("assets/public/dist", ClientCached()));
  // Client-side routes have no file of their own; the entry page is never cached so a new
  // build reaches browsers at once.
  app.Get("/*", [](http::Ctx& c) { return c.SendFile("./assets/public/dist/index.html"); });
}

}  // namespace general
