#pragma once
// An application with the language step, the language routes and the settings route over a
// test database holding a few languages and texts.

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/config.hpp"
#include "app/delivery/middleware/language.hpp"
#include "app/delivery/web/api/lang_handler.hpp"
#include "app/delivery/web/api/settings_handler.hpp"
#include "app/service/langsService/lang_service.hpp"
#include "app/utils/i18n/i18n.hpp"
#include "app/utils/locals/locals.hpp"
#include "lib/http/http.hpp"
#include "tests/support/testdb/languages.hpp"
#include "tests/support/testdb/testdb.hpp"

namespace delivery_test {

// After testdb::kLanguages (1 en, the default, and 2 pl): 3 de (inactive), 4 fr (deleted).
inline constexpr std::string_view kFixture = R"sql(
INSERT INTO norvo_language (id, created_at, deleted_at, name, iso_code, lang_code, date_format,
  date_format_short, is_default, active, flag) VALUES
  (3, NOW(6), NULL, 'Deutsch', 'de', 'de-de', 'd.m.Y', 'd.m', 0, 0, 'de'),
  (4, NOW(6), NOW(6), 'Français', 'fr', 'fr-fr', 'd/m/Y', 'd/m', 0, 1, 'fr');
INSERT INTO norvo_scopes (id, name) VALUES (1, 'Backend'), (2, 'Frontend');
INSERT INTO norvo_components (id, name) VALUES (1, 'be'), (2, 'error'), (3, 'menu'), (4, 'a,b');
INSERT INTO norvo_translations (lang_id, scope_id, component_id, `key`, data) VALUES
  (1, 1, 1, 'message_ok', 'OK'), (1, 1, 1, 'translations_loaded', 'Loaded'),
  (1, 1, 1, 'langs_loaded', 'Reloaded'), (1, 1, 2, 'err_invalid_body', 'Bad body'),
  (1, 2, 3, 'home', 'Home'), (1, 2, 4, 'x', 'comma'),
  (2, 1, 1, 'message_ok', 'Dobrze'), (2, 1, 1, 'translations_loaded', 'Wczytano'),
  (3, 1, 1, 'message_ok', 'Gut'), (4, 1, 1, 'message_ok', 'Bien');
)sql";

struct Reply {
  int status = 0;
  boost::json::value body;
};

inline Reply Get(http::App& app, std::string target, std::vector<http::HeaderField> headers = {}) {
  http::Request req;
  req.method = "GET";
  req.target = std::move(target);
  req.headers = std::move(headers);
  req.remote_ip = "127.0.0.1";
  http::Response res = app.Test(std::move(req));
  Reply reply{res.status, {}};
  if (!res.body.empty()) reply.body = boost::json::parse(res.body);
  return reply;
}

// Answers what the language step chose: {"langID": n, "iso": code} or {} when nothing.
inline http::Result Probe(http::Ctx& c) {
  boost::json::object out;
  if (const auto id = locals::LangID(c)) out["langID"] = *id;
  if (const auto* lang = locals::Lang(c)) out["iso"] = lang->ISOCode;
  return c.JSON(out);
}

// The chain as the server installs it: the language step, then the /api/v1 routes.
inline void Install(http::App& app, const langsService::LangService& srv,
                    const config::Config& cfg) {
  app.Use(middleware::LanguageMiddleware(srv));
  http::Group api = app.MakeGroup("/api/v1");
  api::InitLanguage(api, api::LangHandler(srv));
  api::InitSettings(api, api::SettingsHandler(cfg));
  app.Get("/probe", Probe);
}

class DeliveryTest : public testing::Test {
 protected:
  void SetUp() override {
    db_.Exec(testdb::kLanguages);
    db_.Exec(kFixture);
    Install(app_, srv_, cfg_);
    ASSERT_TRUE(srv_.LoadTranslations());
  }
  void TearDown() override { ASSERT_TRUE(i18n::TransStore().LoadTranslations({})); }

  testdb::TestDatabase db_;
  langsService::LangService srv_{langs::LangsRepo(db::Database(db_.Pool()))};
  config::Config cfg_;
  http::App app_;
};

}  // namespace delivery_test
