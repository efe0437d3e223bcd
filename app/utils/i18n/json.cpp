/*
 * Writes a translation catalogue as JSON by walking its nested levels: languages, scopes,
 * components and keys. One template writes the braces, commas and names of every level, and each
 * level passes it a callback that writes the value. Output is appended to the caller's string. The
 * inner pointers are dereferenced unchecked, so they must not be null.
 */
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "app/utils/i18n/i18n.hpp"
#include "app/utils/i18n/json_text.hpp"

namespace i18n {
namespace {

// 0: copy, 'u': \u00XX, other: the character after the backslash.
constexpr std::array<char, 256> kEscapes = [] {
  std::array<char, 256> t{};
  // Runs first, because the short escapes below overwrite five of these entries. Bytes from 0x80
  // up stay 0, so UTF-8 text is copied unchanged.
  for (int c = 0; c < 0x20; ++c) t[c] = 'u';
  t['\b'] = 'b';
  t['\f'] = 'f';
  t['\n'] = 'n';
  t['\r'] = 'r';
  t['\t'] = 't';
  t['"'] = '"';
  t['\\'] = '\\';
  return t;
}();

// Takes a map or a vector of pairs and keeps its order; an empty one gives {}.
template <class Map>
void AppendTextKeyed(std::string& out, const Map& map, auto&& append_value) {
  out.push_back('{');
  bool first = true;
  for (const auto& [name, value] : map) {
    if (!first) out.push_back(',');
    first = false;
    AppendJSONString(out, name);
    out.push_back(':');
    append_value(out, value);
  }
  out.push_back('}');
}

void AppendKeys(std::string& out, const KeyMap& keys) {
  AppendTextKeyed(out, keys,
                  [](std::string& o, const std::string& text) { AppendJSONString(o, text); });
}

void AppendComponents(std::string& out, const ComponentMap& components) {
  AppendTextKeyed(out, components, [](std::string& o, const std::shared_ptr<const KeyMap>& k) {
    AppendKeys(o, *k);
  });
}

void AppendScopes(std::string& out, const ScopeMap& scopes) {
  AppendTextKeyed(out, scopes, [](std::string& o, const std::shared_ptr<const ComponentMap>& c) {
    AppendComponents(o, *c);
  });
}

}  // namespace

void AppendJSONString(std::string& out, std::string_view text) {
  out.push_back('"');
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    const char esc = kEscapes[static_cast<unsigned char>(text[i])];
    if (esc == 0) continue;
    // Plain bytes are copied as one run, ending just before the byte to escape.
    out.append(text.data() + run, i - run);
    run = i + 1;
    if (esc == 'u') {
      static constexpr char kHex[] = "0123456789abcdef";
      const auto u = static_cast<unsigned char>(text[i]);
      const char buf[6] = {'\\', 'u', '0', '0', kHex[u >> 4], kHex[u & 0xf]};
      out.append(buf, sizeof buf);
    } else {
      out.push_back('\\');
      out.push_back(esc);
    }
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

void AppendJSON(std::string& out, const TranslationResponse& catalogue) {
  // Ids are ordered as numbers in the map but as text in the JSON object.
  std::vector<std::pair<std::string, const ScopeMap*>> langs;
  // The raw pointers borrow from the catalogue, which outlives this vector.
  langs.reserve(catalogue.size());
  for (const auto& [id, scopes] : catalogue) langs.emplace_back(fmt::to_string(id), scopes.get());
  std::sort(langs.begin(), langs.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  AppendTextKeyed(out, langs,
                  [](std::string& o, const ScopeMap* scopes) { AppendScopes(o, *scopes); });
}

std::string ToJSON(const TranslationResponse& catalogue) {
  std::string out;
  AppendJSON(out, catalogue);
  return out;
}

}  // namespace i18n
