/*
 * Writes the two ends of the reply envelope; the caller appends the items in between.
 */
#include "app/utils/response/response.hpp"

#include <fmt/format.h>

#include "app/utils/i18n/json_text.hpp"

namespace response {

bool AppendEnvelopeStart(std::string& out, std::string_view message) {
  out.push_back('{');
  if (message.empty()) return false;
  out += "\"message\":";
  i18n::AppendJSONString(out, message);
  return true;
}

// had_member decides on the comma: a count of 3 is written as ,"count":3 after another member and
// as "count":3 right after the opening brace.
void AppendEnvelopeEnd(std::string& out, bool had_member, const std::optional<int64_t>& count) {
  if (count) {
    if (had_member) out.push_back(',');
    fmt::format_to(std::back_inserter(out), "\"count\":{}", *count);
  }
  out.push_back('}');
}

}  // namespace response
