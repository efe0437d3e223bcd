#pragma once
// Named character references: the five of XML and the 252 of HTML 4.01 (its Latin-1, symbols
// and special entity sets; amp, lt, gt and quot are in both).

#include <optional>
#include <span>
#include <string_view>

namespace xhtml {

struct Entity {
  std::string_view name;
  char32_t code;
};

std::span<const Entity> HtmlLatin1Entities();   // 96
std::span<const Entity> HtmlSymbolEntities();   // 124
std::span<const Entity> HtmlSpecialEntities();  // 32

// The character a reference name stands for, among XML's and HTML 4.01's names (case matters).
std::optional<char32_t> LookupEntity(std::string_view name);

}  // namespace xhtml
