#pragma once
// Internal to lib/log: the escapes that the quoted text form and JSON strings share.

#include <string>

namespace logging::detail {

// Appends one ASCII character, escaped where it must be: quotes, backslashes and control
// characters; the other control characters as \xNN, or as \u00NN in JSON.
void AppendEscaped(std::string& out, unsigned char ch, bool json);

}  // namespace logging::detail
