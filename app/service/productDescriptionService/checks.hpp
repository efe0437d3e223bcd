#pragma once
// The refusals of a save that come before anything is written.

#include <map>
#include <string>

#include "app/service/productDescriptionService/allow_list.hpp"
#include "lib/errors/errors.hpp"

namespace productDescriptionService {

// Every value within its column's size (characters for the varchar columns, bytes for the text
// columns), else ErrFieldTooLong naming the first field in table order; then each XHTML value in
// field order well-formed (else ErrInvalidXHTML) and, with a list, within it (else its error).
// The names must already be updatable fields.
errors::Status CheckUpdates(const std::map<std::string, std::string>& updates,
                            const AllowList* list);

// The bytes of the values that CheckUpdates tokenizes.
size_t XHTMLBytes(const std::map<std::string, std::string>& updates);

}  // namespace productDescriptionService
