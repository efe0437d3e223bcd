/*
 * Turns a dotted message key into text in the language asked for, and gives the key back when no
 * text is found. T_ and T___ both end in Translate, which splits the key and reads the shared
 * store under the backend scope.
 */
#include "app/utils/i18n/i18n.hpp"
#include "lib/http/http.hpp"

namespace i18n {

// Cuts at the first point only: "a.b.c" gives component "a" and key "b.c".
MessageKey SplitMessageKey(std::string_view message_key) {
  const size_t dot = message_key.find('.');
  if (dot == std::string_view::npos) return {kDefaultComponent, message_key};
  return {message_key.substr(0, dot), message_key.substr(dot + 1)};
}

std::string Translate(uint64_t langID, std::string_view message_key,
                      std::span<const std::string> args) {
  const auto [component, key] = SplitMessageKey(message_key);
  std::string text;
  // Empty parts fail the lookup as in Get, so such a key yields itself.
  if (langID == 0 || component.empty() || key.empty() ||
      !TransStore().Lookup(langID, kBackendScope, component, key, text)) {
    return std::string(message_key);
  }
  if (text.find('%') == std::string::npos) return text;
  return Sprintf(text, args);
}

std::string T_(const http::Ctx& c, std::string_view key) {
  const auto id = locals::LangID(c);
  if (!id) return std::string(key);
  return Translate(*id, key, {});
}

std::string T___(uint64_t langID, std::string_view key) { return Translate(langID, key, {}); }

}  // namespace i18n
