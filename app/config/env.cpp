/*
 * Finds the text for a configuration field and converts it to the field's type. lookupEnv reads
 * the declaration through parseEnvTag and picks the variable's value or the default; the setValue
 * overloads then convert by type, those for flags, numbers and durations through Store, which
 * names the variable in its error.
 */
#include "app/config/env.hpp"

#include <cstdlib>

#include "lib/flags/values.hpp"

namespace config {
namespace {

template <class T>
errors::Status Store(T& field, errors::Result<T> parsed, std::string_view env) {
  if (!parsed) return errors::Fail(errors::Wrap(fmt::format("env {}", env), parsed.error()));
  // Reached only after a successful conversion, so a bad value leaves the field as it was.
  field = *parsed;
  return {};
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

EnvTag parseEnvTag(std::string_view declaration) {
  // Only the first comma separates, so a default may hold a list: "LANGS,en,de" gives the name
  // LANGS and the default "en,de". "LANGS," has an empty default, "LANGS" none.
  const size_t comma = declaration.find(',');
  if (comma == std::string_view::npos) return EnvTag{std::string(declaration), std::nullopt};
  return EnvTag{std::string(declaration.substr(0, comma)),
                std::string(declaration.substr(comma + 1))};
}

EnvValue lookupEnv(std::string_view field_name, std::string_view declaration) {
  EnvTag tag = parseEnvTag(declaration);
  EnvValue env{tag.name.empty() ? std::string(field_name) : std::move(tag.name), std::nullopt};
  // A variable that is set but empty counts as set, so the default is not used. With neither, the
  // text stays absent.
  if (const char* value = std::getenv(env.variable.c_str()); value != nullptr) {
    env.text = value;
  } else {
    env.text = std::move(tag.default_value);
  }
  return env;
}

errors::Status setValue(bool& field, std::string_view value, std::string_view env) {
  return Store(field, flags::ParseBool(value), env);
}

errors::Status setValue(int64_t& field, std::string_view value, std::string_view env) {
  return Store(field, flags::ParseInt64(value), env);
}

errors::Status setValue(std::chrono::nanoseconds& field, std::string_view value,
                        std::string_view env) {
  return Store(field, flags::ParseDuration(value), env);
}

errors::Status setValue(std::string& field, std::string_view value, std::string_view) {
  field = value;
  return {};
}

errors::Status setValue(std::vector<std::string>& field, std::string_view value, std::string_view) {
  field.clear();
  while (true) {
    const size_t comma = value.find(',');
    // Blank pieces are dropped: " a, ,b" gives "a" and "b", and an empty value gives an empty
    // list.
    if (std::string_view piece = Trim(value.substr(0, comma)); !piece.empty()) {
      field.emplace_back(piece);
    }
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return {};
}

}  // namespace config
