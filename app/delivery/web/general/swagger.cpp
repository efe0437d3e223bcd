#include <utility>

#include "app/api/api.hpp"
#include "app/delivery/web/general/general.hpp"

namespace general {

void InitSwagger(http::Router& app, const config::Config& cfg) {
  // 160 kB of JSON, a tenth of it compressed; the copy is made once.
  app.Use("/openapi.json", http::Compress());
  app.Get("/openapi.json", [](http::Ctx& c) {
    c.Set("Content-Type", "application/json");
    return c.Status(200).Send(std::string(api::ApenapiJson));
  });
  app.Get("/swagger", [](http::Ctx& c) { return c.Redirect("/swagger/index.html", 302); });
  app.Get("/swagger/index.html", [](http::Ctx& c) {
    c.Set("Content-Type", "text/html");
    // Its inline start-up script rules out a script policy; no other page may frame it.
    c.Set("Content-Security-Policy", "frame-ancestors 'none'");
    return c.Status(200).Send(std::string(api::swaggerHTML));
  });
  // The viewer's own files (filled by scripts/setup), so the page needs no other origin. A name
  // that is not there falls through to the front-end routes.
  http::StaticOptions assets;
  assets.strip_prefix = "/swagger/assets";
  assets.precompressed = true;
  app.Get("/swagger/assets/*",
          http::Static(DataPath(cfg, "app/api/swagger/assets"), std::move(assets)));
}

}  // namespace general
