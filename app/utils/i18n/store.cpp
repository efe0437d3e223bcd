/*
 * Keeps the translation catalogue in memory as nested maps from language to scope to component to
 * key. LoadTranslations builds a complete new catalogue and swaps it in under the exclusive lock,
 * while Get, Lookup and GetTranslations read under the shared one. The maps below the language
 * level are held by shared pointer and not changed once frozen, so the parts GetTranslations hands
 * out stay valid after a later load.
 */
#include <fmt/format.h>

#include <mutex>
#include <utility>

#include "app/utils/i18n/i18n.hpp"

namespace i18n {

const errors::Error ErrLangIsoEmpty = errors::New("lang_id_empty");
const errors::Error ErrLangIsoNotFoundInCache = errors::New("lang_id_not_in_cache");
const errors::Error ErrScopeEmpty = errors::New("scope_empty");
const errors::Error ErrScopeNotFoundInCache = errors::New("scope_not_in_cache");
const errors::Error ErrComponentEmpty = errors::New("component_empty");
const errors::Error ErrComponentNotFoundInCache = errors::New("component_not_in_cache");
const errors::Error ErrKeyEmpty = errors::New("key_empty");
const errors::Error ErrKeyNotFoundInCache = errors::New("key_invalid_in_cache");
const errors::Error ErrInvalidTranslationArguments = errors::New("invalid translation arguments");

namespace {

// Returns a pointer into the map, or null when the name is absent. It is good only while the map
// lives, so callers use it under the lock.
template <class Map>
const typename Map::mapped_type* Find(const Map& map, const auto& name) {
  const auto it = map.find(name);
  return it == map.end() ? nullptr : &it->second;
}

// The catalogue while it is being built; frozen into the shared, immutable form at the end.
using Draft =
    std::map<uint64_t,
             std::map<std::string, std::map<std::string, KeyMap, std::less<>>, std::less<>>>;

TranslationResponse Freeze(Draft&& draft) {
  TranslationResponse cache;
  for (auto& [id, scopes] : draft) {
    auto frozen_scopes = std::make_shared<ScopeMap>();
    for (auto& [scope, components] : scopes) {
      auto frozen_components = std::make_shared<ComponentMap>();
      for (auto& [component, keys] : components) {
        // Copied rather than moved so that the nodes and texts of one component lie together in
        // memory, which is what makes serialising a large catalogue fast.
        frozen_components->emplace(component,
                                   std::make_shared<const KeyMap>(keys.begin(), keys.end()));
      }
      frozen_scopes->emplace(scope, std::move(frozen_components));
    }
    cache.emplace(id, std::move(frozen_scopes));
  }
  return cache;
}

}  // namespace

errors::Status TranslationsStore::LoadTranslations(const std::vector<model::Translation>& rows) {
  // Built before taking the lock so readers are not held up; the swap is what they can observe.
  Draft draft;
  // Rows may come in any order, as missing levels are created on demand. If two rows name the same
  // language, scope, component and key, the later one wins. A row without data is stored as an
  // empty text, which lookups find rather than report as missing.
  for (const auto& row : rows) {
    draft[row.LangID][row.Scope.Name][row.Component.Name].insert_or_assign(
        row.Key, row.Data.value_or(std::string()));
  }
  TranslationResponse fresh = Freeze(std::move(draft));
  {
    std::unique_lock lock(mutex_);
    cache_.swap(fresh);
  }
  loaded_.store(true, std::memory_order_release);
  // The old catalogue is released here, outside the lock; filtered results may still share it.
  return {};
}

// Checks from the outside in and reports the first failure, so an unloaded language is named even
// if the scope is empty too. The first member holds the cause on failure and the translation on
// success.
GetResult TranslationsStore::Get(uint64_t langID, std::string_view scope,
                                 std::string_view component, std::string_view key) const {
  std::shared_lock lock(mutex_);
  if (langID == 0) return {"lang_id_empty", ErrLangIsoEmpty};
  const auto* scopes = Find(cache_, langID);
  if (!scopes) return {fmt::format("lang_id_not_in_cache: {}", langID), ErrLangIsoNotFoundInCache};
  if (scope.empty()) return {"scope_empty", ErrScopeEmpty};
  const auto* components = Find(**scopes, scope);
  if (!components) return {fmt::format("scope_not_in_cache: {}", scope), ErrScopeNotFoundInCache};
  if (component.empty()) return {"component_empty", ErrComponentEmpty};
  const auto* keys = Find(**components, component);
  if (!keys) {
    return {fmt::format("component_not_in_cache: {}", component), ErrComponentNotFoundInCache};
  }
  if (key.empty()) return {"key_empty", ErrKeyEmpty};
  const auto* text = Find(**keys, key);
  if (!text) return {fmt::format("key_invalid_in_cache: {}", key), ErrKeyNotFoundInCache};
  return {*text, std::nullopt};
}

// The same walk as Get without building error texts. out is written only on success.
bool TranslationsStore::Lookup(uint64_t langID, std::string_view scope, std::string_view component,
                               std::string_view key, std::string& out) const {
  std::shared_lock lock(mutex_);
  const auto* scopes = Find(cache_, langID);
  if (!scopes) return false;
  const auto* components = Find(**scopes, scope);
  if (!components) return false;
  const auto* keys = Find(**components, component);
  if (!keys) return false;
  const auto* text = Find(**keys, key);
  if (!text) return false;
  // Copied while the lock is held, since a load may swap the catalogue out and free this text once
  // the lock is released.
  out = *text;
  return true;
}

errors::Result<TranslationResponse> TranslationsStore::GetTranslations(
    uint64_t langID, std::string_view scope, std::span<const std::string> components) const {
  std::shared_lock lock(mutex_);
  // Copies the outer map and its pointers, not the texts, so handing out the whole catalogue stays
  // cheap.
  if (langID == 0) return cache_;
  const auto* scopes = Find(cache_, langID);
  if (!scopes) return errors::Fail(ErrInvalidTranslationArguments);
  // An empty scope selects all scopes of the language, and components is then ignored.
  if (scope.empty()) return TranslationResponse{{langID, *scopes}};
  const auto it = (*scopes)->find(scope);
  if (it == (*scopes)->end()) return errors::Fail(ErrInvalidTranslationArguments);
  const std::shared_ptr<const ComponentMap>& all = it->second;
  if (components.empty()) {
    return TranslationResponse{
        {langID, std::make_shared<const ScopeMap>(ScopeMap{{it->first, all}})}};
  }
  auto chosen = std::make_shared<ComponentMap>();
  for (const auto& name : components) {
    const auto found = all->find(name);
    // One unknown name fails the whole request instead of giving a partial answer. A name listed
    // twice does no harm, because emplace keeps the first entry.
    if (found == all->end()) return errors::Fail(ErrInvalidTranslationArguments);
    chosen->emplace(found->first, found->second);
  }
  ScopeMap one_scope{{it->first, std::move(chosen)}};
  return TranslationResponse{{langID, std::make_shared<const ScopeMap>(std::move(one_scope))}};
}

TranslationsStore& TransStore() {
  static TranslationsStore store;
  return store;
}

}  // namespace i18n
