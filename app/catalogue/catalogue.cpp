/*
 * Turns nested JSON into a flat list, one Text for each string, through four nested loops over
 * language, scope, component and key. Members checks an object before its level is walked, so a
 * bad file is refused with the path of the fault and no partial list. Shipped and SeedHashes run
 * Parse over the two embedded documents on first use and hand out the same list afterwards.
 */
#include "app/catalogue/catalogue.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <stdexcept>

namespace catalogue {
namespace {

// Names become column values of at most 255 characters.
constexpr size_t kMaxName = 255;

// The members of the object at `path` (names joined with points), checking each member's name.
errors::Result<const boost::json::object*> Members(const boost::json::value& v,
                                                   const std::string& path) {
  // The result points into `v`, so it is valid only while the parsed document lives; Parse keeps
  // `root` until it returns.
  const auto* object = v.if_object();
  if (object == nullptr) {
    return errors::Fail(errors::Errorf("catalogue: {} is not an object", path));
  }
  for (const auto& member : *object) {
    // size() counts bytes, so a name with multi-byte letters reaches the limit with fewer than 255
    // characters.
    if (member.key().empty() || member.key().size() > kMaxName) {
      return errors::Fail(
          errors::Errorf("catalogue: bad name \"{}\" in {}", std::string_view(member.key()), path));
    }
  }
  return object;
}

std::string Join(const std::string& path, std::string_view name) {
  return path.empty() ? std::string(name) : path + "." + std::string(name);
}

std::vector<Text> ParseBuiltIn(std::string_view json, std::string_view name) {
  auto texts = Parse(json);
  // Thrown while a function's static is being initialised, so that static stays unset and the next
  // call parses again.
  if (!texts) throw std::logic_error(std::string(name) + ": " + texts.error().What());
  return std::move(*texts);
}

}  // namespace

errors::Result<std::vector<Text>> Parse(std::string_view json) {
  boost::system::error_code ec;
  const boost::json::value root = boost::json::parse(json, ec);
  if (ec) return errors::Fail(errors::Errorf("catalogue: not JSON: {}", ec.message()));

  std::vector<Text> out;
  auto languages = Members(root, "the file");
  if (!languages) return errors::Fail(languages.error());
  for (const auto& [iso, scopes_value] : **languages) {
    const std::string at_iso = iso;
    auto scopes = Members(scopes_value, at_iso);
    if (!scopes) return errors::Fail(scopes.error());
    for (const auto& [scope, components_value] : **scopes) {
      const std::string at_scope = Join(at_iso, scope);
      auto components = Members(components_value, at_scope);
      if (!components) return errors::Fail(components.error());
      for (const auto& [component, keys_value] : **components) {
        const std::string at_component = Join(at_scope, component);
        auto keys = Members(keys_value, at_component);
        if (!keys) return errors::Fail(keys.error());
        for (const auto& [key, text] : **keys) {
          // A null, a number or a nested object in place of a text refuses the whole file; an
          // empty string is accepted.
          if (!text.is_string()) {
            return errors::Fail(
                errors::Errorf("catalogue: {} is not a string", Join(at_component, key)));
          }
          out.push_back(Text{std::string(iso), std::string(scope), std::string(component),
                             std::string(key), std::string(text.get_string())});
        }
      }
    }
  }
  return out;
}

const std::vector<Text>& Shipped() {
  static const std::vector<Text> texts = ParseBuiltIn(kCatalogueJson, "catalogue.json");
  return texts;
}

const std::vector<Text>& SeedHashes() {
  static const std::vector<Text> hashes = ParseBuiltIn(kSeedHashesJson, "seed_hashes.json");
  return hashes;
}

}  // namespace catalogue
