/*
 * Picks the configuration values that clients may see and writes them as JSON. MakeSettings copies
 * chosen fields one by one, so a new configuration value stays out of the answer until it is added
 * here. The tag_invoke overload then names each member again, so an addition has to be made in
 * both functions.
 */
#include "app/delivery/web/api/settings_response.hpp"

#include <boost/json/object.hpp>
#include <boost/json/value_from.hpp>

namespace api {

SettingsResponse MakeSettings(const config::Config& cfg, version::Info info) {
  // The Google client id is published only as whether it is set, not as its value. Designated
  // initializers must follow the declaration order of the structs.
  return SettingsResponse{
      .App = {.Name = cfg.App.Name,
              .Environment = cfg.App.Environment,
              .BaseURL = cfg.App.BaseURL,
              .PasswordRegex = std::string(kPasswordRegex)},
      .Server = {.Port = cfg.Server.Port, .Host = cfg.Server.Host},
      .Auth = {.JWTExpiration = cfg.Auth.JWTExpiration,
               .RefreshExpiration = cfg.Auth.RefreshExpiration},
      .Features = {.EmailEnabled = cfg.Email.Enabled,
                   .OAuthGoogle = !cfg.OAuth.Google.ClientID.empty(),
                   .TranslationStandIn = cfg.GoogleTranslate.StandIn},
      .Version = std::move(info),
  };
}

// Boost.JSON finds this overload by argument-dependent lookup when value_from is given a
// SettingsResponse. Its objects keep insertion order, so the order of these assignments is the
// order of the output.
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const SettingsResponse& s) {
  boost::json::object obj;
  obj["app"] = boost::json::object{{"name", s.App.Name},
                                   {"environment", s.App.Environment},
                                   {"base_url", s.App.BaseURL},
                                   {"password_regex", s.App.PasswordRegex}};
  obj["server"] = boost::json::object{{"port", s.Server.Port}, {"host", s.Server.Host}};
  obj["auth"] = boost::json::object{{"jwt_expiration", s.Auth.JWTExpiration},
                                    {"refresh_expiration", s.Auth.RefreshExpiration}};
  obj["features"] = boost::json::object{{"email_enabled", s.Features.EmailEnabled},
                                        {"oauth_google", s.Features.OAuthGoogle},
                                        {"translation_stand_in", s.Features.TranslationStandIn}};
  obj["version"] = version::ToJSON(s.Version);
  out = std::move(obj);
}

}  // namespace api
