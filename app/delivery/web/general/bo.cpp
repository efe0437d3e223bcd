#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "app/delivery/web/general/general.hpp"

namespace general {

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Every entry page of the front end: scripts, styles and requests only from this service, so
// mark-up that a page shows (a product description) can never run script; images also from any
// https address, as product descriptions show them; no referrer, so a token of an e-mailed link
// never leaves in one; and kept out of search engines, as /robots.txt asks (a link found elsewhere
// could still get a page listed).
const Headers& EntryPageHeaders() {
  static const Headers headers = {
      {"Content-Security-Policy",
       "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' https:; "
       "connect-src 'self'; font-src 'self'; object-src 'none'; base-uri 'none'; "
       "frame-ancestors 'none'; form-action 'self'"},
      {"Referrer-Policy", "no-referrer"},
      {"X-Robots-Tag", "noindex"},
  };
  return headers;
}

http::StaticOptions ClientCached() {
  http::StaticOptions options;
  options.max_age = std::chrono::seconds(2592000);  // 30 days
  options.revalidate_index = true;
  options.index_headers = EntryPageHeaders();
  options.precompressed = true;  // the .br and .gz copies scripts/setup makes beside each file
  return options;
}

}  // namespace

void InitBo(http::Router& app, const config::Config& cfg) {
  app.Get("/*", http::Static(DataPath(cfg, "assets/public"), ClientCached()));
  app.Get("/*", http::Static(DataPath(cfg, "assets/public/dist"), ClientCached()));
  // Client-side routes have no file of their own. The entry page must be revalidated every time,
  // so that a new build reaches browsers at once.
  const std::string entry = DataPath(cfg, "./assets/public/dist/index.html");
  app.Get("/*", [entry](http::Ctx& c) -> http::Result {
    auto sent = c.SendFile(entry, /*precompressed=*/true);
    if (!sent) return sent;
    c.Set("Cache-Control", "no-cache");
    for (const auto& [name, value] : EntryPageHeaders()) c.Set(name, value);
    return sent;
  });
}

}  // namespace general
