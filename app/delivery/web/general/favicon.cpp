#include "app/delivery/web/general/general.hpp"

namespace general {

namespace {
constexpr std::string_view kPublicDir = "assets/public/";
constexpr std::string_view kFavicon = "img/favicon.ico";
}  // namespace

void Favicon(http::Router& app, const config::Config& cfg) {
  app.Get("/favicon.ico",
          [file = DataPath(cfg, std::string(kPublicDir) + std::string(kFavicon))](
              http::Ctx& c) -> http::Result {
            auto sent = c.SendFile(file, /*precompressed=*/true);
            // A page asks for it on every load and every change of address; a day keeps those
            // in the browser while a new icon still arrives. A missing one is not kept.
            if (sent) c.Set("Cache-Control", "public, max-age=86400");
            // The file is looked up inside the public directory, so the error names it from there.
            if (!sent && sent.error().Code() == 404) {
              return errors::Fail(
                  http::StatusError(404, "sendfile: file " + std::string(kFavicon) + " not found"));
            }
            return sent;
          });
}

}  // namespace general
