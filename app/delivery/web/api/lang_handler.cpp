#include "app/delivery/web/api/lang_handler.hpp"

#include <charconv>
#include <string>
#include <vector>

namespace api {

std::optional<uint64_t> ParseLangIDQuery(std::string_view value) {
  std::string_view digits = value;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return 0;
  }
  int64_t parsed = 0;
  const auto [end, ec] = std::from_chars(value.data() + (value.front() == '+' ? 1 : 0),
                                         value.data() + value.size(), parsed);
  if (ec == std::errc::result_out_of_range) return std::nullopt;
  if (ec != std::errc() || end != value.data() + value.size()) return 0;
  if (negative && parsed != 0) return std::nullopt;
  return static_cast<uint64_t>(parsed);
}

void LangHandler::InitLanguage(http::Router& api) const {
  const LangHandler self = *this;
  api.Get("/langs", [self](http::Ctx& c) { return self.GetLanguages(c); });
  api.Get("/translations", [self](http::Ctx& c) { return self.GetTranslations(c); });
  api.Get("/translations/reload", [self](http::Ctx& c) { return self.ReloadTranslations(c); });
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
  return response::Send(c, srv_.ReloadTranslationsResponse(c));
}

}  // namespace api
