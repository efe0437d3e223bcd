#pragma once
// A JSON string writer for hand-built JSON bodies, which beat a generic serializer on large
// catalogues.

#include <string>
#include <string_view>

namespace i18n {

// Appends text as a JSON string: quotes, backslashes and control characters escaped, every
// other byte copied as it is.
void AppendJSONString(std::string& out, std::string_view text);

}  // namespace i18n
