#include "app/delivery/web/routes.hpp"

#include "app/delivery/middleware/origin.hpp"
#include "app/delivery/web/errors_handler.hpp"
#include "app/delivery/web/general/general.hpp"

namespace web {

void InstallMiddleware(http::App& app, const Handlers& handlers) {
  app.Use(http::Recover());
  app.Use(http::RequestID());
  app.Use(http::RequestLogger());
  app.Use(CORSMiddleware());
  app.Use(handlers.language);
}

void InstallOriginChecks(http::App& app, const config::Config& cfg) {
  using middleware::OriginCheck;
  app.Use(middleware::SameOrigin(cfg.App.BaseURL, OriginCheck::kCookieWrites));
  // A GET is no write, but these two cost a catalogue read on every instance and Cloud
  // Translation characters, and a top-level navigation from anywhere carries Lax cookies.
  for (const char* path :
       {"/api/v1/translations/reload",
        "/api/v1/restricted/product-description/translate-product-description"}) {
    app.Use(path, middleware::SameOrigin(cfg.App.BaseURL, OriginCheck::kCookieRequests));
  }
  // With or without a cookie: another page must neither sign a browser into an account of its
  // choosing nor make the service send e-mail in the visitor's name.
  for (const char* path :
       {"/api/v1/public/auth/login", "/api/v1/public/auth/register",
        "/api/v1/public/auth/complete-registration", "/api/v1/public/auth/forgot-password",
        "/api/v1/public/auth/resend-verification", "/api/v1/public/auth/reset-password"}) {
    app.Use(path, middleware::SameOrigin(cfg.App.BaseURL, OriginCheck::kEveryRequest));
  }
}

void InstallGeneralRoutes(http::App& app, const config::Config& cfg, const Handlers& handlers) {
  general::InitHealth(app, cfg);
  if (handlers.ready) app.Get("/ready", handlers.ready);
  general::Favicon(app, cfg);
  general::InitRobots(app);
  general::InitSwagger(app, cfg);
}

void InstallApiRoutes(http::Group& api, const Handlers& handlers) {
  // Each reload costs every instance a catalogue read: administrators only.
  api.Use("/translations/reload", handlers.authenticate);
  api.Use("/translations/reload", handlers.admin);
  // The front end reads the catalogue at every start; each distinct reply is compressed once.
  api.Use("/translations", http::Compress());
  api::InitLanguage(api, handlers.langs);
  api::InitSettings(api, handlers.settings);
}

void InstallAuthRoutes(http::Group& pub, const Handlers& handlers) {
  http::Group auth = pub.MakeGroup("/auth");
  api::AuthHandlerRoutes(auth, handlers.auth, handlers.authenticate);
}

void InstallRestrictedRoutes(http::Group& restricted, const Handlers& handlers) {
  http::Group products = restricted.MakeGroup("/product-description");
  restricted::ProductDescriptionHandlerRoutes(products, handlers.products);
  restricted::ProductSearchHandlerRoutes(products, handlers.productSearch);
  http::Group jobs = restricted.MakeGroup("/translation-jobs");
  restricted::TranslationJobsHandlerRoutes(jobs, handlers.translationJobs);
  http::Group admin = restricted.MakeGroup("/admin", {handlers.admin});
  restricted::AdminHandlerRoutes(admin, handlers.admins);
  restricted::TranslationMemoryHandlerRoutes(admin, handlers.translationMemory);
  restricted::TranslationTermsHandlerRoutes(admin, handlers.translationTerms);
}

void InstallFrontEnd(http::App& app, const config::Config& cfg) {
  // An API client with a typo must see an error, not the entry page: paths under /api that no
  // API route matched end here with 404 (or 405 with Allow), whatever the method.
  app.Use("/api", [](http::Ctx& c) { return c.NoRoute(); });
  general::InitBo(app, cfg);
}

}  // namespace web
