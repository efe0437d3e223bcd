#pragma once
// The service of languages and translations: loads the catalogue into the translation store,
// answers the language endpoints and offers the single-language lookups of the language step.

#include <chrono>
#include <cstdint>
#include <functional>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/langs/catalogue_version.hpp"
#include "app/langs/langs_repo.hpp"
#include "app/service/langsService/language_table.hpp"
#include "app/service/langsService/reload_gate.hpp"
#include "app/utils/i18n/i18n.hpp"
#include "app/utils/response/response.hpp"
#include "app/view/language.hpp"
#include "lib/async/repeat.hpp"
#include "lib/errors/errors.hpp"
#include "lib/http/http.hpp"

namespace langsService {

// Message keys of this service (component "be").
using LangServiceMessage = std::string_view;
inline constexpr LangServiceMessage kLangsLoaded = "langs_loaded";
inline constexpr LangServiceMessage kLangsNotLoaded = "langs_not_loaded";
inline constexpr LangServiceMessage kTranslationsLoaded = "translations_loaded";
inline constexpr LangServiceMessage kTranslationsNotLoaded = "translations_not_loaded";

// Copies share the language copy and the reload gate.
class LangService {
 public:
  // Runs before every catalogue read (start-up load and reloads alike), e.g. to bring the
  // tables up to the built-in texts; its failure fails the load (the catalogue in memory stays,
  // and the next load, e.g. FollowCatalogue's, runs it again).
  using BeforeLoad = std::function<errors::Status()>;

  // With `version`, a reload raises the shared catalogue version and FollowCatalogue reloads
  // when another instance raised it.
  explicit LangService(langs::LangsRepo repo, BeforeLoad before_load = {},
                       std::optional<langs::CatalogueVersion> version = std::nullopt)
      : repo_(std::move(repo)),
        before_load_(std::move(before_load)),
        version_(std::move(version)),
        languages_(std::make_shared<LanguageTable>()),
        reloads_(std::make_shared<ReloadGate>()),
        loaded_version_(std::make_shared<std::atomic<int64_t>>(kUnknownVersion)) {}

  // 200 with the active languages and their count, or 400 with "message_nok".
  response::Response<std::vector<view::Language>> GetActive(http::Ctx& c) const;
  // Reads every translation into the store, then refreshes the language copy; a failed read
  // leaves both as they were. Concurrent calls coalesce (see ReloadGate).
  errors::Status LoadTranslations() const;
  // The reload of the endpoint: raises the shared version first (so every instance follows),
  // then loads. A version that cannot be raised is logged and the load still runs.
  errors::Status ReloadTranslations() const;
  // Loads when the shared version differs from the one read before the last good load; a
  // failed load keeps the old catalogue and is tried again on the next call. One read when
  // nothing changed.
  errors::Status FollowCatalogue() const;
  // 200 with the filtered catalogue, or 400 with "translations_not_loaded".
  response::Response<i18n::TranslationResponse> GetTranslations(
      http::Ctx& c, uint64_t langID, std::string_view scope,
      std::span<const std::string> components) const;
  // The refusal of GetTranslations: 400 with "translations_not_loaded".
  response::Response<i18n::TranslationResponse> TranslationsRefused(http::Ctx& c) const;
  // 200 with {"status": "success"}, or 500 with "langs_not_loaded".
  response::Response<std::map<std::string, std::string>> ReloadTranslationsResponse(
      http::Ctx& c) const;

  // These read the database.
  errors::Result<view::Language> GetDefaultLanguage() const;
  errors::Result<view::Language> GetLanguageByISOCode(std::string_view code) const;
  errors::Result<view::Language> GetLanguageById(uint64_t id) const;

  // Reads the languages that are not deleted into the copy; a failed read keeps the last good
  // copy.
  errors::Status RefreshLanguages() const;
  // The copy, read by the language step instead of the database.
  const LanguageTable& Languages() const { return *languages_; }

 private:
  static constexpr int64_t kUnknownVersion = -1;
  errors::Status LoadOnce() const;

  langs::LangsRepo repo_;
  BeforeLoad before_load_;
  std::optional<langs::CatalogueVersion> version_;
  std::shared_ptr<LanguageTable> languages_;
  std::shared_ptr<ReloadGate> reloads_;
  std::shared_ptr<std::atomic<int64_t>> loaded_version_;  // read before the last good load
};

// Refreshes a service's language copy and follows the shared catalogue version every `interval`
// (after a failed refresh: every 5 s at
// the most often) on a thread of its own, with plain blocking statements, so no request loop
// waits on it; stops when destroyed.
class LanguageRefresher {
 public:
  LanguageRefresher(LangService srv, std::chrono::milliseconds interval);

 private:
  async::Repeat repeat_;
};

}  // namespace langsService
