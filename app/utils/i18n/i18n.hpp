#pragma once
// The in-memory translation catalogue (language id → scope → component → key → text) and the
// lookups with which handlers and e-mails localize their messages.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/language.hpp"
#include "app/utils/i18n/format.hpp"
#include "app/utils/locals/locals.hpp"
#include "lib/errors/errors.hpp"

namespace http {
class Ctx;
}

namespace i18n {

// Inner levels are shared, immutable maps: a filtered result points into the catalogue it came
// from, and stays valid after a reload because a finished catalogue is never modified.
using KeyMap = std::map<std::string, std::string, std::less<>>;
using ComponentMap = std::map<std::string, std::shared_ptr<const KeyMap>, std::less<>>;
using ScopeMap = std::map<std::string, std::shared_ptr<const ComponentMap>, std::less<>>;
using TranslationResponse = std::map<uint64_t, std::shared_ptr<const ScopeMap>>;

extern const errors::Error ErrLangIsoEmpty;              // "lang_id_empty"
extern const errors::Error ErrLangIsoNotFoundInCache;    // "lang_id_not_in_cache"
extern const errors::Error ErrScopeEmpty;                // "scope_empty"
extern const errors::Error ErrScopeNotFoundInCache;      // "scope_not_in_cache"
extern const errors::Error ErrComponentEmpty;            // "component_empty"
extern const errors::Error ErrComponentNotFoundInCache;  // "component_not_in_cache"
extern const errors::Error ErrKeyEmpty;                  // "key_empty"
extern const errors::Error ErrKeyNotFoundInCache;        // "key_invalid_in_cache"
// The one error of GetTranslations: "invalid translation arguments".
extern const errors::Error ErrInvalidTranslationArguments;

// Outcome of Get: without err, text is the stored translation; with err, text is a diagnostic
// such as "scope_not_in_cache: Backend" and err is the plain value.
struct GetResult {
  std::string text;
  std::optional<errors::Error> err;
};

// The catalogue guarded by a reader-writer lock; a load swaps in a complete new catalogue.
class TranslationsStore {
 public:
  // Replaces the whole catalogue with one built from the rows (null Data → empty text).
  errors::Status LoadTranslations(const std::vector<model::Translation>& rows);

  GetResult Get(uint64_t langID, std::string_view scope, std::string_view component,
                std::string_view key) const;

  // Copies the stored text into out; false (out untouched) when any level is missing. The
  // lookup used by T_ and T___, which need no diagnostic.
  bool Lookup(uint64_t langID, std::string_view scope, std::string_view component,
              std::string_view key, std::string& out) const;

  // langID 0: every language; empty scope: the whole language; no components: the whole
  // scope; otherwise the named components, all of which must exist.
  errors::Result<TranslationResponse> GetTranslations(
      uint64_t langID, std::string_view scope, std::span<const std::string> components) const;

  // True once a load has succeeded (readiness: the service answers in its languages).
  bool Loaded() const noexcept { return loaded_.load(std::memory_order_acquire); }

 private:
  mutable std::shared_mutex mutex_;
  TranslationResponse cache_;
  std::atomic<bool> loaded_{false};
};

// The process-wide store, empty until the first load.
TranslationsStore& TransStore();

// The scope of every message key of the service.
inline constexpr std::string_view kBackendScope = "Backend";
// The component of message keys without a point.
inline constexpr std::string_view kDefaultComponent = "be";

// A message key split at its first point; no point: component "be" and the whole key.
struct MessageKey {
  std::string_view component;
  std::string_view key;
};
MessageKey SplitMessageKey(std::string_view message_key);

// The lookup for a language id: the stored text formatted with args, or the message key itself
// when the store has no such text (including langID 0).
std::string Translate(uint64_t langID, std::string_view message_key,
                      std::span<const std::string> args);

// Localizes a message key in the request's language (locals::LangID).
std::string T_(const http::Ctx& c, std::string_view key);
// Localizes a message key in the given language (for callers without a request).
std::string T___(uint64_t langID, std::string_view key);

template <class... Args>
requires(sizeof...(Args) > 0) std::string
    T___(uint64_t langID, std::string_view key, const Args&... args) {
  const std::array<std::string, sizeof...(Args)> texts{ArgText(args)...};
  return Translate(langID, key, texts);
}

template <class... Args>
requires(sizeof...(Args) > 0) std::string
    T_(const http::Ctx& c, std::string_view key, const Args&... args) {
  const auto id = locals::LangID(c);
  if (!id) return std::string(key);
  return T___(*id, key, args...);
}

// The JSON object form: language ids as decimal member names; at every level members in
// ascending order of their names compared as text ("10" before "2").
void AppendJSON(std::string& out, const TranslationResponse& catalogue);
std::string ToJSON(const TranslationResponse& catalogue);

}  // namespace i18n
