#pragma once
// Handlers of the public language endpoints: the active languages, the filtered catalogue and
// the catalogue reload.

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/service/langsService/lang_service.hpp"
#include "lib/http/http.hpp"

namespace api {

class LangHandler {
 public:
  explicit LangHandler(langsService::LangService srv) : srv_(std::move(srv)) {}

  http::Result GetLanguages(http::Ctx& c) const;
  // Query: lang_id (default 0: all languages), scope, components (one name, never split).
  http::Result GetTranslations(http::Ctx& c) const;
  http::Result ReloadTranslations(http::Ctx& c) const;

 private:
  langsService::LangService srv_;
};

// GET /langs, /translations and /translations/reload on the /api/v1 group.
void InitLanguage(http::Router& api, const LangHandler& handler);

// The lang_id query value as a signed decimal: text that is no number counts as 0; a negative
// or out-of-range number is nullopt, which names no language.
std::optional<uint64_t> ParseLangIDQuery(std::string_view value);

}  // namespace api
