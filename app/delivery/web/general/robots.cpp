#include "app/delivery/web/general/general.hpp"

namespace general {

void InitRobots(http::Router& app) {
  // A back office has nothing a search engine should list; without this the front end's entry
  // page would answer, which no crawler reads as rules.
  app.Get("/robots.txt", [](http::Ctx& c) {
    c.Set("Content-Type", "text/plain; charset=utf-8");
    return c.Send("User-agent: *\nDisallow: /\n");
  });
}

}  // namespace general
