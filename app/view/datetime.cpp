/*
 * Hands the model's date-time unchanged to the shared RFC 3339 formatter.
 */
#include "app/view/datetime.hpp"

#include "lib/rfc3339/rfc3339.hpp"

namespace view {

std::string FormatDateTime(model::DateTime t) { return rfc3339::Format(t); }

}  // namespace view
