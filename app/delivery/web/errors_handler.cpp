/*
 * Turns errors into JSON replies, and sets the CORS headers before a request goes further down the
 * chain.
 */
#include "app/delivery/web/errors_handler.hpp"

#include <boost/json/object.hpp>

namespace web {

http::Result customErrorHandler(http::Ctx& c, const errors::Error& err) {
  c.Status(http::StatusOf(err));
  return c.JSON(boost::json::object{{"error", err.What()}});
}

http::Handler CORSMiddleware() {
  return [](http::Ctx& c) -> http::Result {
    c.Set("Access-Control-Allow-Origin", "*");
    c.Set("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
    c.Set("Access-Control-Allow-Headers", "Content-Type, Authorization");
    // The headers are already set, so the pre-flight reply carries them; no OPTIONS request gets
    // past this step.
    if (c.Method() == "OPTIONS") {
      c.Status(200);
      return c.Send("");
    }
    return c.Next();
  };
}

}  // namespace web
