/*
 * Answers the language endpoints and keeps two copies of database tables in memory: the global
 * translation store and the shared language table. Loads go through LoadTranslations, whose gate
 * runs LoadOnce, and a finished load records the catalogue version it started from.
 * ReloadTranslations raises the stored version before loading, and FollowCatalogue loads when the
 * stored and recorded versions differ.
 */
#include "app/service/langsService/lang_service.hpp"

#include <optional>

#include "app/catalogue/sync.hpp"
#include "lib/log/log.hpp"
#include "lib/metrics/metrics.hpp"

namespace langsService {

using response::GetNil;
using response::Make;

response::Response<std::vector<view::Language>> LangService::GetActive(http::Ctx& c) const {
  auto active = repo_.GetActive();
  if (!active) {
    return Make<std::vector<view::Language>>(c, 400, std::nullopt, std::nullopt,
                                             i18n::T_(c, response::kMessageNok));
  }
  // Taken before the move below: arguments are evaluated in no fixed order, so a size read inside
  // the call might be that of an emptied vector.
  const auto count = static_cast<int64_t>(active->size());
  return Make(c, 200, GetNil(std::move(*active)), GetNil(count), i18n::T_(c, response::kMessageOk));
}

errors::Status LangService::LoadTranslations() const {
  static const metrics::Desc kLoads{"catalogue_loads_total",
                                    "Loads of the translation catalogue into memory, by result"};
  // Both counters are made once, on the first call, and shared by every LangService in the
  // process.
  static const metrics::Counter ok = metrics::NewCounter(kLoads, {{"result", "ok"}});
  static const metrics::Counter failed = metrics::NewCounter(kLoads, {{"result", "failed"}});
  // The result is counted per call, not per run of LoadOnce, so callers whose loads were merged
  // add one each.
  auto loaded = reloads_->Run([this] { return LoadOnce(); });
  (loaded ? ok : failed).Inc();
  return loaded;
}

errors::Status LangService::LoadOnce() const {
  // Read before the tables: a raise after this read is followed by the next load.
  std::optional<uint64_t> version;
  // A failed version read does not stop the load, but then no version is recorded below, so
  // FollowCatalogue still compares with the earlier one.
  if (version_) {
    if (auto read = version_->Read(); read) version = *read;
  }
  // A catalogue is served whole or not yet: after a failed sync the tables may hold only part of
  // it, so the load fails (the sync logged why) and runs again with the next try.
  if (before_load_) {
    if (auto synced = before_load_(); !synced) return synced;
  }
  auto rows = repo_.GetAllTranslations();
  // This return comes before the store and the recorded version are touched, so the old catalogue
  // goes on being served.
  if (!rows) return errors::Fail(rows.error());
  if (auto loaded = i18n::TransStore().LoadTranslations(*rows); !loaded) return loaded;
  // The copy's own failure does not fail the load: the catalogue is in place.
  (void)RefreshLanguages();
  // Recorded last, and with the early value. If 7 was read and another instance raises it to 8
  // during the load, 7 is stored, and the next FollowCatalogue sees 8 and loads again.
  if (version) loaded_version_->store(static_cast<int64_t>(*version));
  return {};
}

errors::Status LangService::RefreshLanguages() const {
  // Taken before the read, so that Replace can order overlapping refreshes by when they began
  // rather than by when they ended.
  const uint64_t ticket = languages_->Ticket();
  auto all = repo_.GetAll();
  if (!all) return errors::Fail(all.error());
  languages_->Replace(std::move(*all), ticket);
  return {};
}

errors::Status LangService::ReloadTranslations() const {
  // Raising first lets the load below record the new version. Were the load to come first, this
  // instance's own raise would make its next FollowCatalogue load the same catalogue again.
  if (version_) {
    if (auto raised = version_->Raise(); !raised) {
      logging::Print("Warning: the catalogue version was not raised, other instances keep "
                     "their catalogue: " + raised.error().What());
    }
  }
  return LoadTranslations();
}

errors::Status LangService::FollowCatalogue() const {
  if (!version_) return {};
  auto stored = version_->Read();
  if (!stored) return errors::Fail(stored.error());
  // Tests for a difference, not for a higher number, so a version that went down also causes a
  // load. Until one is recorded the value is -1, so a stored 0 or 7 loads.
  if (static_cast<int64_t>(*stored) == loaded_version_->load()) return {};
  return LoadTranslations();
}

response::Response<i18n::TranslationResponse> LangService::GetTranslations(
    http::Ctx& c, uint64_t langID, std::string_view scope,
    std::span<const std::string> components) const {
  auto found = i18n::TransStore().GetTranslations(langID, scope, components);
  if (!found) return TranslationsRefused(c);
  return Make(c, 200, GetNil(std::move(*found)), std::nullopt, i18n::T_(c, kTranslationsLoaded));
}

response::Response<i18n::TranslationResponse> LangService::TranslationsRefused(http::Ctx& c) const {
  return Make<i18n::TranslationResponse>(c, 400, std::nullopt, std::nullopt,
                                         i18n::T_(c, kTranslationsNotLoaded));
}

response::Response<std::map<std::string, std::string>> LangService::ReloadTranslationsResponse(
    http::Ctx& c) const {
  using Status = std::map<std::string, std::string>;
  // Only a failed load gives 500; a version that could not be raised is logged and still ends in
  // 200.
  if (!ReloadTranslations()) {
    return Make<Status>(c, 500, std::nullopt, std::nullopt, i18n::T_(c, kLangsNotLoaded));
  }
  return Make(c, 200, GetNil(Status{{"status", "success"}}), std::nullopt,
              i18n::T_(c, kLangsLoaded));
}

errors::Result<view::Language> LangService::GetDefaultLanguage() const {
  // This lookup and the two below ask the repo rather than languages_, so they do not depend on
  // the last refresh.
  return repo_.GetDefault();
}

errors::Result<view::Language> LangService::GetLanguageByISOCode(std::string_view code) const {
  return repo_.GetByISOCode(code);
}

errors::Result<view::Language> LangService::GetLanguageById(uint64_t id) const {
  return repo_.GetById(id);
}

}  // namespace langsService
