#pragma once
// The public settings the front end reads at start, in the member order of its JSON form.

#include <boost/json/value.hpp>
#include <cstdint>
#include <string>

#include "app/config/config.hpp"
#include "app/utils/version/version.hpp"

namespace api {

// The password rule the account service enforces, for the front end's forms.
inline constexpr std::string_view kPasswordRegex = R"(^(?=.*[a-z])(?=.*[A-Z])(?=.*\d).{10,}$)";

struct AppSettings {
  std::string Name;
  std::string Environment;
  std::string BaseURL;
  std::string PasswordRegex;
};

struct ServerSettings {
  int64_t Port = 0;
  std::string Host;
};

struct AuthSettings {
  int64_t JWTExpiration = 0;
  int64_t RefreshExpiration = 0;
};

struct FeatureFlags {
  bool EmailEnabled = false;
  bool OAuthGoogle = false;
  bool TranslationStandIn = false;  // translations come from a local stand-in, not from Google
};

struct SettingsResponse {
  AppSettings App;
  ServerSettings Server;
  AuthSettings Auth;
  FeatureFlags Features;
  version::Info Version;
};

SettingsResponse MakeSettings(const config::Config& cfg, version::Info info);

// {"app", "server", "auth", "features", "version"}; lets the envelope writer take the record.
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const SettingsResponse& s);

}  // namespace api
