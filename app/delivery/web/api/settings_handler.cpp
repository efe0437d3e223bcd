/*
 * Answers the settings request by building the record anew from the handler's own configuration
 * copy and the version details, then wrapping it in the common response envelope.
 */
#include "app/delivery/web/api/settings_handler.hpp"

#include "app/delivery/web/api/settings_response.hpp"
#include "app/utils/i18n/i18n.hpp"
#include "app/utils/response/response.hpp"
#include "app/utils/version/version.hpp"

namespace api {

void InitSettings(http::Router& api, const SettingsHandler& handler) {
  http::Group settings = api.MakeGroup("/settings");
  settings.Get("", http::BindMethods(handler)(&SettingsHandler::GetSettings));
}

http::Result SettingsHandler::GetSettings(http::Ctx& c) const {
  SettingsResponse settings = MakeSettings(*cfg_, version::GetInfo());
  // The record is moved into the envelope, so settings must not be used after this line.
  return response::Send(c, response::Make(c, 200, response::GetNil(std::move(settings)),
                                          response::GetNil(0), i18n::T_(c, response::kMessageOk)));
}

}  // namespace api
