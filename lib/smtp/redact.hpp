#pragma once
// A server's reply text without the mail addresses it names: refusals usually quote the
// recipient, and their text ends up in log lines and stored rows.

#include <initializer_list>
#include <string>
#include <string_view>

namespace smtp {

// Stands where an address was.
inline constexpr std::string_view kAddressRemoved = "[address]";

// `text` with each address replaced by kAddressRemoved: first every occurrence of the `known`
// ones (the envelope's, whatever characters they hold; ASCII case ignored), then every word that
// holds an '@' (a word ends at a blank, a control character, '<', '>', ',', ';' or ':'; a quoted
// local part counts as part of it).
std::string WithoutAddresses(std::string_view text,
                             std::initializer_list<std::string_view> known = {});

}  // namespace smtp
