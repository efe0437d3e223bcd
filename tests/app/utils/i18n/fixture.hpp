/*
 * Builds translation rows in memory, so the store can be filled without a database. The names of
 * scope and component go into the nested objects of the row, and a missing text is passed as
 * nullopt.
 */
#pragma once
// Catalogue rows for the translation tests.

#include <optional>
#include <string>
#include <vector>

#include "app/model/language.hpp"

namespace i18n_test {

inline model::Translation Row(uint64_t lang, std::string scope, std::string component,
                              std::string key, std::optional<std::string> data) {
  model::Translation t;
  t.LangID = lang;
  t.Key = std::move(key);
  t.Data = std::move(data);
  t.Scope.Name = std::move(scope);
  t.Component.Name = std::move(component);
  return t;
}

// Ids 2 and 10 sort differently as numbers and as text, "a.b" has a point inside the key, and
// "nulled" has no text.
inline std::vector<model::Translation> Rows() {
  return {
      Row(1, "Backend", "be", "message_ok", "OK"),
      Row(1, "Backend", "error", "err_invalid_body", "Invalid body"),
      Row(1, "Backend", "error", "a.b", "two points"),
      Row(1, "Backend", "be", "percent", "100%% sure"),
      Row(1, "Backend", "be", "nulled", std::nullopt),
      Row(1, "Frontend", "menu", "home", "Home"),
      Row(2, "Backend", "be", "message_ok", "Dobrze"),
      Row(10, "Backend", "be", "message_ok", "Ten"),
  };
}

}  // namespace i18n_test
