#pragma once
// The service of languages and translations: loads the catalogue into the translation store,
// answers the language endpoints and offers the single-language lookups of the language step.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/langs/langs_repo.hpp"
#include "app/utils/i18n/i18n.hpp"
#include "app/utils/response/response.hpp"
#include "app/view/language.hpp"
#include "lib/errors/errors.hpp"
#include "lib/http/http.hpp"
#include "lib/sql/sql.hpp"

namespace langsService {

// Message keys of this service (component "be").
using LangServiceMessage = std::string_view;
inline constexpr LangServiceMessage kLangsLoaded = "langs_loaded";
inline constexpr LangServiceMessage kLangsNotLoaded = "langs_not_loaded";
inline constexpr LangServiceMessage kTranslationsLoaded = "translations_loaded";
inline constexpr LangServiceMessage kTranslationsNotLoaded = "translations_not_loaded";

class LangService {
 public:
  explicit LangService(langs::LangsRepo repo) : repo_(std::move(repo)) {}

  // 200 with the active languages and their count, or 400 with "message_nok".
  response::Response<std::vector<view::Language>> GetActive(http::Ctx& c) const;
  // Reads every translation into the store; a failed read leaves the store as it was.
  errors::Status LoadTranslations() const;
  errors::Status ReloadTranslations() const;
  // 200 with the filtered catalogue, or 400 with "translations_not_loaded".
  response::Response<i18n::TranslationResponse> GetTranslations(
      http::Ctx& c, uint64_t langID, std::string_view scope,
      std::span<const std::string> components) const;
  // The refusal of GetTranslations: 400 with "translations_not_loaded".
  response::Response<i18n::TranslationResponse> TranslationsRefused(http::Ctx& c) const;
  // 200 with {"status": "success"}, or 500 with "langs_not_loaded".
  response::Response<std::map<std::string, std::string>> ReloadTranslationsResponse(
      http::Ctx& c) const;

  errors::Result<view::Language> GetDefaultLanguage() const;
  errors::Result<view::Language> GetLanguageByISOCode(std::string_view code) const;
  errors::Result<view::Language> GetLanguageById(uint64_t id) const;

 private:
  langs::LangsRepo repo_;
};

// Creates the process-wide service over the database handle (which may be null). Call once on
// the main thread before requests start.
void InitLangSrv(std::shared_ptr<sql::Pool> db);
// The process-wide service; a programming fault before InitLangSrv.
const LangService& LangSrv();

}  // namespace langsService
