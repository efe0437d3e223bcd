#pragma once
// The generic environment loader behind Config: each section type has a Schema, an ordered table
// of its fields with their declaration texts ("SERVER_PORT,3000": variable name, optional
// default); loadStruct walks that table and converts each variable with setValue.

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "lib/errors/errors.hpp"

namespace config {

struct EnvTag {
  std::string name;                          // empty: the field's own name
  std::optional<std::string> default_value;  // everything after the first comma
};

EnvTag parseEnvTag(std::string_view declaration);

// The supported kinds. Conversion errors read "env <variable>: <parser's text>".
errors::Status setValue(bool& field, std::string_view value, std::string_view env);
errors::Status setValue(int64_t& field, std::string_view value, std::string_view env);
errors::Status setValue(std::chrono::nanoseconds& field, std::string_view value,
                        std::string_view env);
errors::Status setValue(std::string& field, std::string_view value, std::string_view env);
errors::Status setValue(std::vector<std::string>& field, std::string_view value,
                        std::string_view env);

// A short name of a field kind for the "unsupported" errors.
template <class T>
constexpr std::string_view kindName() {
  if constexpr (std::is_same_v<T, bool>) {
    return "bool";
  } else if constexpr (std::is_floating_point_v<T>) {
    return sizeof(T) == 4 ? "float32" : "float64";
  } else if constexpr (std::is_signed_v<T>) {
    return sizeof(T) == 8 ? "int64" : "int32";
  } else if constexpr (std::is_unsigned_v<T>) {
    return sizeof(T) == 8 ? "uint64" : "uint32";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else {
    return "struct";
  }
}

// Kinds the loader does not know; a section using one is a mistake that shows up at load time.
template <class T>
errors::Status setValue(std::vector<T>&, std::string_view, std::string_view env) {
  return errors::Fail(errors::Errorf("unsupported slice type {} for env {}", kindName<T>(), env));
}
template <class T>
errors::Status setValue(T&, std::string_view, std::string_view env) {
  return errors::Fail(errors::Errorf("unsupported type {} for env {}", kindName<T>(), env));
}

// The variable a field reads and its text: the environment's value when set (even if empty),
// else the declared default, else none.
struct EnvValue {
  std::string variable;
  std::optional<std::string> text;
};
EnvValue lookupEnv(std::string_view field_name, std::string_view declaration);

// One row of a section's table; `load` reads and stores that one field.
template <class S>
struct Field {
  std::string_view name;
  std::string_view declaration;
  errors::Status (*load)(S& section, std::string_view name, std::string_view declaration);
};

// Specialised once per section type with `static constexpr std::array kFields{...}`.
template <class S>
struct Schema;

template <class S>
errors::Status loadStruct(S& section);

namespace detail {

template <class M>
struct MemberOf;
template <class S, class T>
struct MemberOf<T S::*> {
  using Section = S;
  using Type = T;
};

// A record field is a sub-section; everything else (a duration included) is a value.
template <class T>
constexpr bool kIsRecord = std::is_class_v<T> && !std::is_same_v<T, std::string> &&
                           !std::is_same_v<T, std::chrono::nanoseconds> && !requires(T t) {
  t.begin();
};

template <auto Member>
errors::Status loadField(typename MemberOf<decltype(Member)>::Section& section,
                         std::string_view name, std::string_view declaration) {
  auto& target = section.*Member;
  if constexpr (kIsRecord<typename MemberOf<decltype(Member)>::Type>) {
    return loadStruct(target);
  } else {
    EnvValue env = lookupEnv(name, declaration);
    if (!env.text) return {};
    return setValue(target, *env.text, env.variable);
  }
}

}  // namespace detail

// A table row for `Member`, named `name` (the member's own name) and declared by `declaration`.
template <auto Member>
constexpr Field<typename detail::MemberOf<decltype(Member)>::Section> field(
    std::string_view name, std::string_view declaration = "") {
  return {name, declaration, &detail::loadField<Member>};
}

// Fields in table order; the first failure ends the walk, so later fields keep their zero value
// and get no default.
template <class S>
errors::Status loadStruct(S& section) {
  for (const Field<S>& f : Schema<S>::kFields) {
    if (auto status = f.load(section, f.name, f.declaration); !status) return status;
  }
  return {};
}

template <class S>
errors::Status loadEnv(S& section) {
  return loadStruct(section);
}

}  // namespace config
