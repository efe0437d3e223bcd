#include <boost/json/object.hpp>

#include "app/delivery/web/general/general.hpp"

namespace general {

void InitHealth(http::Router& app, const config::Config& cfg) {
  app.Get("/health", [name = cfg.App.Name, version = cfg.App.Version](http::Ctx& c) {
    // Members in alphabetical order, as every reply built from a map.
    return c.JSON(boost::json::object{{"app", name}, {"status", "ok"}, {"version", version}});
  });
}

}  // namespace general
