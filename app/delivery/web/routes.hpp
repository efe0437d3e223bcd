#pragma once
// The pieces of the route table, in the order Setup installs them.

#include "app/config/config.hpp"
#include "app/delivery/web/api/lang_handler.hpp"
#include "app/delivery/web/api/public/auth_handler.hpp"
#include "app/delivery/web/api/restricted/admin_handler.hpp"
#include "app/delivery/web/api/restricted/product_description_handler.hpp"
#include "app/delivery/web/api/restricted/product_search_handler.hpp"
#include "app/delivery/web/api/restricted/translation_memory_handler.hpp"
#include "app/delivery/web/api/restricted/translation_terms_handler.hpp"
#include "app/delivery/web/api/restricted/translation_jobs_handler.hpp"
#include "app/delivery/web/api/settings_handler.hpp"
#include "lib/http/http.hpp"

namespace web {

// What the route table is made of, built by Build (build.hpp).
struct Handlers {
  http::Handler language;      // the language step of every request
  http::Handler authenticate;  // the authentication step of /restricted and /public/auth/me
  http::Handler approved;      // behind it on /restricted: holds accounts awaiting approval
  http::Handler admin;         // the administrator step of /restricted/admin and the reload
  api::LangHandler langs;
  api::SettingsHandler settings;
  api::AuthHandler auth;
  restricted::ProductDescriptionHandler products;
  restricted::AdminHandler admins;
  http::Handler ready;  // GET /ready (app/ops)
  restricted::ProductSearchHandler productSearch;
  restricted::TranslationMemoryHandler translationMemory;  // under /restricted/admin
  restricted::TranslationJobsHandler translationJobs;
  restricted::TranslationTermsHandler translationTerms;  // under /restricted/admin
};

// Recovery, request id, request log, CORS and the choice of the request's language, for every path.
void InstallMiddleware(http::App& app, const Handlers& handlers);
// The refusal of requests from other origins: writes a session cookie carries, the GETs that
// change state or cost money, and the requests that sign in or send e-mail.
void InstallOriginChecks(http::App& app, const config::Config& cfg);
// Health, readiness, favicon and documentation.
void InstallGeneralRoutes(http::App& app, const config::Config& cfg, const Handlers& handlers);
// Languages, translations and settings on the /api/v1 group; the catalogue reload only for
// administrators.
void InstallApiRoutes(http::Group& api, const Handlers& handlers);
// The account routes on /api/v1/public/auth.
void InstallAuthRoutes(http::Group& pub, const Handlers& handlers);
// The product description and administration endpoints on the /api/v1/restricted group.
void InstallRestrictedRoutes(http::Group& restricted, const Handlers& handlers);
// Unknown paths under /api answer 404; then the back-office front end answers every other GET
// path no earlier route answered.
void InstallFrontEnd(http::App& app, const config::Config& cfg);

}  // namespace web
