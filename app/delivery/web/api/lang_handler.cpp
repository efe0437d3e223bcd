/*
 * Reads the query of the language endpoints, lets the language service build each reply and sends
 * it. An id that can name no language is turned away before the catalogue is asked, and a reload
 * by a known user goes through the audit callback before its reply leaves.
 */
#include "app/delivery/web/api/lang_handler.hpp"

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "app/utils/locals/locals.hpp"
#include "app/utils/responseErrors/response_errors.hpp"

namespace api {

std::optional<uint64_t> ParseLangIDQuery(std::string_view value) {
  std::string_view digits = value;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // Tested before from_chars, which would stop at the first other character and read "7a" as 7.
  // Here "7a", an empty value, a lone sign and "--3" all give 0.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return 0;
  }
  uint64_t parsed = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
  // Beyond a signed 64-bit number, or below zero: no language has such an id.
  if (ec == std::errc::result_out_of_range || parsed > INT64_MAX) return std::nullopt;
  // "-0" still gives 0, while "-3" gives nullopt.
  if (negative && parsed != 0) return std::nullopt;
  return parsed;
}

void InitLanguage(http::Router& api, const LangHandler& handler) {
  const auto bound = http::BindMethods(handler);
  api.Get("/langs", bound(&LangHandler::GetLanguages));
  api.Get("/translations", bound(&LangHandler::GetTranslations));
  api.Get("/translations/reload", bound(&LangHandler::ReloadTranslations));
}

http::Result LangHandler::GetLanguages(http::Ctx& c) const {
  return response::Send(c, srv_.GetActive(c));
}

http::Result LangHandler::GetTranslations(http::Ctx& c) const {
  const std::optional<uint64_t> lang_id = ParseLangIDQuery(c.Query("lang_id"));
  if (!lang_id) return response::Send(c, srv_.TranslationsRefused(c));
  const std::string scope = c.Query("scope");
  std::vector<std::string> components;
  if (std::string one = c.Query("components"); !one.empty()) components.push_back(std::move(one));
  return response::Send(c, srv_.GetTranslations(c, *lang_id, scope, components));
}

http::Result LangHandler::ReloadTranslations(http::Ctx& c) const {
  auto reply = srv_.ReloadTranslationsResponse(c);
  const model::UserSession* user = locals::User(c);
  // The reload has already run, so a failed audit changes the reply but does not undo it. Without
  // a user nothing is recorded.
  if (audit_ && user != nullptr) {
    if (auto recorded = audit_(*user, reply.Items.has_value()); !recorded) {
      return responseErrors::SendError(c, recorded.error());
    }
  }
  return response::Send(c, reply);
}

}  // namespace api
