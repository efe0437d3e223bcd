#pragma once
// Handlers of the public language endpoints: the active languages, the filtered catalogue and
// the catalogue reload.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "app/model/customer.hpp"
#include "app/service/langsService/lang_service.hpp"
#include "lib/http/http.hpp"

namespace api {

class LangHandler {
 public:
  // Records a reload that ran, by whom and whether it loaded (an audit row); its failure fails
  // the reply. None: reloads are not recorded.
  using ReloadAudit = std::function<errors::Status(const model::UserSession& by, bool loaded)>;

  explicit LangHandler(langsService::LangService srv, ReloadAudit audit = nullptr)
      : srv_(std::move(srv)), audit_(std::move(audit)) {}

  http::Result GetLanguages(http::Ctx& c) const;
  // Query: lang_id (default 0: all languages), scope, components (one name, never split).
  http::Result GetTranslations(http::Ctx& c) const;
  http::Result ReloadTranslations(http::Ctx& c) const;

 private:
  langsService::LangService srv_;
  ReloadAudit audit_;
};

// GET /langs, /translations and /translations/reload on the /api/v1 group.
void InitLanguage(http::Router& api, const LangHandler& handler);

// The lang_id query value as a signed decimal: text that is no number counts as 0; a negative
// or out-of-range number is nullopt, which names no language.
std::optional<uint64_t> ParseLangIDQuery(std::string_view value);

}  // namespace api
