#pragma once
// The chosen fields of one translation, each cleaned and measured before anything is looked up
// or sent.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/model/product_description.hpp"
#include "app/service/productDescriptionService/translated_fields.hpp"
#include "app/service/translationService/terms.hpp"
#include "lib/errors/errors.hpp"

namespace translationService {

struct PlannedField {
  const productDescriptionService::TranslatedField* field;
  std::string cleaned;  // what is sent inside the wrapper, the terms' kept elements included
  std::string hash;     // the memory's key: SHA-256 of `cleaned`, hexadecimal
  uint64_t characters;  // code points of the field's part of the request, wrapper included
  std::vector<std::string> restore;  // what each kept element of the reply becomes, in order
};

// In the order in which fields are sent, each with the terms put out of the machine's reach.
// ErrBadField for a name that is not an updatable field, ErrInvalidXHTML for a source text that
// is not well-formed, ErrAIBadOutput (wrapped) for one that holds an element named like a field's
// wrapper.
errors::Result<std::vector<PlannedField>> Plan(const model::ProductDescription& source,
                                               std::span<const std::string> fields,
                                               std::span<const Term> terms);

// The field's text from a reply's part (or a memory entry): its terms put back, then rebuilt
// against the source; nullopt when either step refuses the part.
std::optional<std::string> ResolvePlanned(const model::ProductDescription& source,
                                          const PlannedField& p, std::string_view part);

// The request text of the fields, in their order.
std::string RequestText(std::span<const PlannedField* const> fields);

}  // namespace translationService
