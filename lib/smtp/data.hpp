#pragma once
// DATA transparency: what goes on the wire between the DATA reply and the server's final reply.

#include <string>
#include <string_view>

namespace smtp {

// Bare LF becomes CR LF, a line starting with '.' gets a second one, the text is closed with
// CR LF if needed and the end-of-data line ".\r\n" follows.
std::string EncodeData(std::string_view msg);

}  // namespace smtp
