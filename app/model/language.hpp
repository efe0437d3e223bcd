#pragma once
// Database records of the translation catalogue: languages, scopes, components and the
// translated texts (tables norvo_language, norvo_scopes, norvo_components, norvo_translations).

#include <cstdint>
#include <optional>
#include <string>

#include "app/model/datetime.hpp"

namespace model {

// A row of norvo_language; a set DeletedAt marks the row as deleted.
struct Language {
  uint64_t ID = 0;
  DateTime CreatedAt{};
  std::optional<DateTime> UpdatedAt;
  std::optional<DateTime> DeletedAt;
  std::string Name;
  std::string ISOCode;
  std::string LangCode;
  std::string DateFormat;
  std::string DateFormatShort;
  bool RTL = false;
  bool IsDefault = false;
  bool Active = false;
  std::string Flag;

  friend bool operator==(const Language&, const Language&) = default;
};

struct Scope {
  uint64_t ID = 0;
  std::string Name;

  friend bool operator==(const Scope&, const Scope&) = default;
};

struct Component {
  uint64_t ID = 0;
  std::string Name;

  friend bool operator==(const Component&, const Component&) = default;
};

// A row of norvo_translations. The related records are filled only by the catalogue read; a
// translation of a deleted language keeps an empty Language.
struct Translation {
  uint64_t LangID = 0;
  uint64_t ScopeID = 0;
  uint64_t ComponentID = 0;
  std::string Key;
  std::optional<std::string> Data;

  ::model::Language Language;
  ::model::Scope Scope;
  ::model::Component Component;

  friend bool operator==(const Translation&, const Translation&) = default;
};

}  // namespace model
