#pragma once
// The service's own texts (app/catalogue/catalogue.json, built into the executable), keyed by
// language ISO code, scope, component and key: what every database's translation tables are
// brought up to at start-up and on each catalogue reload (see sync.hpp).

#include <string>
#include <string_view>
#include <vector>

#include "lib/errors/errors.hpp"

namespace catalogue {

// The file's bytes, embedded at build time.
extern const std::string_view kCatalogueJson;
// SHA-256 hex of every text db/seed.sql used to ship, in the same shape: databases seeded from
// it before the service kept its own record of what it wrote still get corrected texts.
extern const std::string_view kSeedHashesJson;

// One text: where it goes and what it says (for kSeedHashesJson: the text's SHA-256 hex).
struct Text {
  std::string iso;
  std::string scope;
  std::string component;
  std::string key;
  std::string text;
};

// Parses {"<iso>": {"<scope>": {"<component>": {"<key>": "<text>"}}}}; every name non-empty and
// at most 255 characters, every text a string.
errors::Result<std::vector<Text>> Parse(std::string_view json);

// kCatalogueJson and kSeedHashesJson parsed once; a broken file was refused by the build, so a
// parse failure here is a programming fault (std::logic_error).
const std::vector<Text>& Shipped();
const std::vector<Text>& SeedHashes();

}  // namespace catalogue
