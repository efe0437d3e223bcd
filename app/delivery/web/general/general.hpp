#pragma once
// Registrars of the routes that serve fixed content beside the JSON API: the health reply, the
// favicon, the API documentation and the back-office front end.

#include "app/config/config.hpp"
#include "lib/http/http.hpp"

namespace general {

// GET /health: {"app": App.Name, "status": "ok", "version": App.Version}; never touches the
// database.
void InitHealth(http::Router& app, const config::Config& cfg);

// The files below are read from the data directory (APP_DATA_DIR), the working directory when it
// is not set: the path of one of them there.
std::string DataPath(const config::Config& cfg, std::string_view relative);

// GET /favicon.ico from assets/public/img of the data directory.
void Favicon(http::Router& app, const config::Config& cfg);

// GET /robots.txt: every crawler kept off every path.
void InitRobots(http::Router& app);

// GET /openapi.json, /swagger (redirect), /swagger/index.html and the files under
// /swagger/assets/ (from app/api/swagger/assets).
void InitSwagger(http::Router& app, const config::Config& cfg);

// GET on every path: files of assets/public, then of assets/public/dist (30 days in the client's
// cache, except index.html), then the front end's entry page (never cached without asking), so
// every client-side route of the single-page application loads it. Register last: it answers
// every GET path.
void InitBo(http::Router& app, const config::Config& cfg);

}  // namespace general
