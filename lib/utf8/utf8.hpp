#pragma once
// Checks of UTF-8 text that arrives as raw bytes (form fields), and its length in characters,
// the unit in which the database measures a varchar column.

#include <cstddef>
#include <string_view>

namespace utf8 {

// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates or values past
// U+10FFFF.
bool Valid(std::string_view s);
// The number of characters of well-formed UTF-8 text.
size_t Length(std::string_view s);

}  // namespace utf8
