#pragma once
// The pieces of the route table, in the order Setup installs them.

#include "app/config/config.hpp"
#include "lib/http/http.hpp"

namespace web {

// Recovery, request log, CORS and the choice of the request's language, for every path.
void InstallMiddleware(http::App& app);
// Health, favicon and documentation.
void InstallGeneralRoutes(http::App& app, const config::Config& cfg);
// Languages, translations and settings on the /api/v1 group.
void InstallApiRoutes(http::Group& api, const config::Config& cfg);
// The authentication step every request under /api/v1/restricted passes first.
http::Handler RestrictedMiddleware();
// The account routes on /api/v1/public/auth.
void InstallAuthRoutes(http::Group& pub);
// The product description endpoints on the /api/v1/restricted group; ends the process when the
// translation credentials cannot be read.
void InstallRestrictedRoutes(http::Group& restricted, const config::Config& cfg);
// Unknown paths under /api answer 404; then the back-office front end answers every other GET
// path no earlier route answered.
void InstallFrontEnd(http::App& app);

}  // namespace web
