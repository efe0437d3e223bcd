/*
 * Checks the settings reply at three depths: the record built straight from a configuration, the
 * route on a bare application compared character for character, and the route behind the shared
 * fixture's language step. The first two start from the values in Defaults(); the last uses the
 * fixture's own configuration and the texts in its database.
 */
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include "app/delivery/web/api/settings_response.hpp"
#include "app/utils/version/version.hpp"
#include "tests/app/delivery/harness.hpp"

namespace {

using delivery_test::DeliveryTest;
using delivery_test::Get;

config::Config Defaults() {
  config::Config cfg;
  cfg.App.Name = "Tovira Manager";
  cfg.App.Environment = "development";
  cfg.App.BaseURL = "http://localhost:3000";
  cfg.Server.Port = 3000;
  cfg.Server.Host = "0.0.0.0";
  return cfg;
}

TEST(SettingsTest, ReplyFromConfiguration) {
  // With no texts loaded the message comes back as its bare key, message_ok, which the expected
  // reply relies on.
  ASSERT_TRUE(i18n::TransStore().LoadTranslations({}));
  http::App app;
  http::Group api = app.MakeGroup("/api/v1");
  api::InitSettings(api, api::SettingsHandler(Defaults()));
  http::Request req;
  req.method = "GET";
  req.target = "/api/v1/settings";
  const http::Response res = app.Test(req);
  ASSERT_EQ(res.status, 200);

  // Version details differ between builds, so the expected text takes them from the same source as
  // the handler.
  const auto info = version::GetInfo();
  const std::string want = R"({"message":"message_ok","items":{"app":{"name":"Tovira Manager",)"
                           R"("environment":"development","base_url":"http://localhost:3000",)"
                           R"("password_regex":"^(?=.*[a-z])(?=.*[A-Z])(?=.*\\d).{10,}$"},)"
                           R"("server":{"port":3000,"host":"0.0.0.0"},)"
                           R"("auth":{"jwt_expiration":0,"refresh_expiration":0},)"
                           R"("features":{"email_enabled":false,"oauth_google":false,)"
                           R"("translation_stand_in":false},"version":)" +
                           boost::json::serialize(version::ToJSON(info)) + R"(},"count":0})";
  EXPECT_EQ(res.body, want);

  const auto body = boost::json::parse(res.body);
  const auto& regex = body.at("items").at("app").at("password_regex").as_string();
  // Parsing turns the doubled backslash of the reply into one, which leaves 38 characters.
  EXPECT_EQ(regex.size(), 38u);
  EXPECT_EQ(std::string_view(regex), "^(?=.*[a-z])(?=.*[A-Z])(?=.*\\d).{10,}$");
}

TEST(SettingsTest, FlagsAndLifetimes) {
  auto cfg = Defaults();
  // A client ID alone is enough to turn oauth_google on.
  cfg.OAuth.Google.ClientID = "client";
  cfg.Email.Enabled = true;
  cfg.Auth.JWTExpiration = 900;
  cfg.Auth.RefreshExpiration = 604800;
  cfg.GoogleTranslate.StandIn = true;
  boost::json::value v = boost::json::value_from(api::MakeSettings(cfg, {}));
  EXPECT_EQ(boost::json::serialize(v.at("features")),
            R"({"email_enabled":true,"oauth_google":true,"translation_stand_in":true})");
  EXPECT_EQ(boost::json::serialize(v.at("auth")),
            R"({"jwt_expiration":900,"refresh_expiration":604800})");
}

TEST_F(DeliveryTest, SettingsMessageInRequestLanguage) {
  // Language 2 is Polish, whose message_ok in the fixture is "Dobrze".
  const auto reply = Get(app_, "/api/v1/settings?lang_id=2");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body.at("message"), "Dobrze");
  EXPECT_EQ(reply.body.at("count"), 0);
}

}  // namespace
