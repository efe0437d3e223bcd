#pragma once
// The refusals of a save that come before anything is written.

#include <map>
#include <string>

#include "app/service/productDescriptionService/allow_list.hpp"
#include "lib/errors/errors.hpp"

namespace productDescriptionService {

// Every value within its column's size (characters for the varchar columns, bytes for the text
// columns), else ErrFieldTooLong naming the first field in table order; then every XHTML value
// well-formed, else ErrInvalidXHTML; then, with a list, every XHTML value within it (its error).
// The names must already be updatable fields.
errors::Status CheckUpdates(const std::map<std::string, std::string>& updates,
                            const AllowList* list);

// The bytes of the values that CheckUpdates tokenizes.
size_t XHTMLBytes(const std::map<std::string, std::string>& updates);

}  // namespace productDescriptionService
