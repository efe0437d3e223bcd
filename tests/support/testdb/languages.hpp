#pragma once
// The languages most database fixtures start from: 1 English (the default) and 2 Polski, both
// active. A fixture adds its own further languages after these.

#include <string_view>

namespace testdb {

inline constexpr std::string_view kLanguages = R"sql(
INSERT INTO norvo_language (id, created_at, deleted_at, name, iso_code, lang_code, date_format,
  date_format_short, is_default, active, flag) VALUES
  (1, NOW(6), NULL, 'English', 'en', 'en-us', 'm/d/Y', 'm/d', 1, 1, 'gb'),
  (2, NOW(6), NULL, 'Polski', 'pl', 'pl-pl', 'd.m.Y', 'd.m', 0, 1, 'pl');
)sql";

}  // namespace testdb
