/*
 * Fills the placeholders of a stored text from left to right in a single pass, so a percent sign
 * inside a parameter is never read as a placeholder.
 */
#include "app/utils/i18n/format.hpp"

#include <fmt/format.h>

#include "lib/log/log.hpp"

namespace i18n {

std::string Sprintf(std::string_view format, std::span<const std::string> args) {
  std::string out;
  out.reserve(format.size());
  size_t next_arg = 0;
  size_t i = 0;
  while (i < format.size()) {
    const size_t pct = format.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, pct - i));
    if (pct + 1 >= format.size()) {  // a lone trailing percent sign stays
      out.push_back('%');
      break;
    }
    const char verb = format[pct + 1];
    i = pct + 2;
    if (verb == '%') {
      out.push_back('%');
      continue;
    }
    const bool known = verb == 's' || verb == 'd' || verb == 'v' || verb == 'q';
    // Neither case uses up a parameter: with the one parameter "a", the format "%x %s %s" becomes
    // "%x a %s".
    if (!known || next_arg >= args.size()) {
      out.push_back('%');
      out.push_back(verb);
      continue;
    }
    const std::string& arg = args[next_arg++];
    if (verb == 'q') {
      out += logging::Quote(arg);
    } else {
      out.append(arg);
    }
  }
  return out;
}

}  // namespace i18n
