#include "app/delivery/web/routes.hpp"

#include "app/delivery/middleware/auth.hpp"
#include "app/delivery/middleware/language.hpp"
#include "app/delivery/web/api/lang_handler.hpp"
#include "app/delivery/web/api/public/auth_handler.hpp"
#include "app/delivery/web/api/restricted/product_description_handler.hpp"
#include "app/delivery/web/api/settings_handler.hpp"
#include "app/delivery/web/errors_handler.hpp"
#include "app/delivery/web/general/general.hpp"
#include "app/service/langsService/lang_service.hpp"

namespace web {

void InstallMiddleware(http::App& app) {
  app.Use(http::Recover());
  app.Use(http::RequestLogger());
  app.Use(CORSMiddleware());
  app.Use(middleware::LanguageMiddleware(langsService::LangSrv()));
}

void InstallGeneralRoutes(http::App& app, const config::Config& cfg) {
  general::InitHealth(app, cfg);
  general::Favicon(app, cfg);
  general::InitSwagger(app);
}

void InstallApiRoutes(http::Group& api, const config::Config& cfg) {
  api::LangHandler(langsService::LangSrv()).InitLanguage(api);
  api::SettingsHandler::InitSettings(api, cfg);
}

void InstallRestrictedRoutes(http::Group& restricted, const config::Config& cfg) {
  restricted::ProductDescriptionHandlerRoutes(restricted.MakeGroup("/product-description"), cfg);
}

http::Handler RestrictedMiddleware() { return middleware::AuthMiddleware(); }

void InstallAuthRoutes(http::Group& pub) {
  http::Group auth = pub.MakeGroup("/auth");
  api::AuthHandlerRoutes(auth);
}

void InstallFrontEnd(http::App& app) {
  // An API client with a typo must see an error, not the entry page: paths under /api that no
  // API route matched end here with 404 (or 405 with Allow), whatever the method.
  app.Use("/api", [](http::Ctx& c) { return c.NoRoute(); });
  general::InitBo(app);
}

}  // namespace web
