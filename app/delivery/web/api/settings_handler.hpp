#pragma once
// The public settings endpoint, GET /api/v1/settings.

#include <memory>

#include "app/config/config.hpp"
#include "lib/http/http.hpp"

namespace api {

class SettingsHandler {
 public:
  explicit SettingsHandler(const config::Config& cfg)
      : cfg_(std::make_shared<const config::Config>(cfg)) {}

  // 200 with the settings, count 0 and the translated "message_ok".
  http::Result GetSettings(http::Ctx& c) const;

 private:
  // A copy: routes may outlive the caller's configuration object.
  std::shared_ptr<const config::Config> cfg_;
};

// Creates the group /settings under api and answers GET on its own path.
void InitSettings(http::Router& api, const SettingsHandler& handler);

}  // namespace api
