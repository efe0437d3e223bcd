#pragma once
// The chosen fields of one translation, each cleaned and measured before anything is looked up
// or sent.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/model/product_description.hpp"
#include "app/service/productDescriptionService/translated_fields.hpp"
#include "lib/errors/errors.hpp"

namespace translationService {

struct PlannedField {
  const productDescriptionService::TranslatedField* field;
  std::string cleaned;  // what is sent inside the wrapper
  std::string hash;     // the memory's key: SHA-256 of `cleaned`, hexadecimal
  uint64_t characters;  // code points of the field's part of the request, wrapper included
};

// In the order in which fields are sent. ErrBadField for a name that is not an updatable field,
// ErrInvalidXHTML for a source text that is not well-formed, ErrAIBadOutput (wrapped) for one
// that holds an element named like a field's wrapper.
errors::Result<std::vector<PlannedField>> Plan(const model::ProductDescription& source,
                                               std::span<const std::string> fields);

// The request text of the fields, in their order.
std::string RequestText(std::span<const PlannedField* const> fields);

}  // namespace translationService
