/*
 * Turns a product description and a list of field names into the pieces to be translated, and a
 * translated piece back into a field's text. Plan cleans each chosen field, swaps its terms for
 * placeholder elements, then hashes and measures the result. RequestText joins planned fields into
 * one request, and ResolvePlanned undoes the term swap before rebuilding against the source.
 */
#include "app/service/translationService/plan.hpp"

#include <array>
#include <optional>

#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/crypto/crypto.hpp"
#include "lib/utf8/utf8.hpp"

namespace translationService {

namespace pds = productDescriptionService;

errors::Result<std::vector<PlannedField>> Plan(const model::ProductDescription& source,
                                               std::span<const std::string> fields,
                                               std::span<const Term> terms) {
  // One flag per table entry: a name given twice is planned once, and the output follows the
  // table's order, not the caller's.
  std::array<bool, pds::kTranslatedFields.size()> chosen{};
  for (const std::string& name : fields) {
    const pds::TranslatedField* f = pds::FindTranslatedField(name);
    if (f == nullptr) return errors::Fail(responseErrors::ErrBadField);
    // The index comes from pointer distance, so FindTranslatedField has to return a pointer into
    // kTranslatedFields itself.
    chosen[static_cast<size_t>(f - pds::kTranslatedFields.data())] = true;
  }
  std::vector<PlannedField> out;
  for (size_t i = 0; i < pds::kTranslatedFields.size(); ++i) {
    if (!chosen[i]) continue;
    const pds::TranslatedField& f = pds::kTranslatedFields[i];
    std::optional<std::string> cleaned = pds::CleanField(source, f);
    if (!cleaned) return errors::Fail(responseErrors::ErrInvalidXHTML);
    // Its wrapper would stand in the reply as another field's (or a second copy of its own).
    if (pds::HoldsWrapper(*cleaned)) {
      return errors::Fail(
          errors::Wrap("a source text holds a field's wrapper", responseErrors::ErrAIBadOutput));
    }
    ProtectedText sent = ProtectTerms(*cleaned, terms);
    std::string piece;
    pds::AppendWrapped(piece, f, sent.sent);
    // Hashed with the terms already swapped out: a changed translation of a term leaves the key as
    // it was, while a new term that occurs in the text changes it. Hash and length are both taken
    // before `sent.sent` is moved from below.
    std::string hash = crypto::Sha256Hex(sent.sent);
    out.push_back(
        {&f, std::move(sent.sent), std::move(hash), utf8::Length(piece), std::move(sent.restore)});
  }
  return out;
}

std::optional<std::string> ResolvePlanned(const model::ProductDescription& source,
                                          const PlannedField& p, std::string_view part) {
  // Terms go back first, since the source has no counterpart for the placeholder elements.
  std::optional<std::string> restored = RestoreTerms(part, p.restore);
  if (!restored) return std::nullopt;
  return pds::ResolvePart(source, *p.field, *restored);
}

std::string RequestText(std::span<const PlannedField* const> fields) {
  size_t bytes = 0;
  // Only a size for reserve(); a wrong figure would cost a reallocation, not change the text.
  for (const PlannedField* p : fields) bytes += p->cleaned.size() + 2 * p->field->tag.size() + 7;
  std::string text;
  text.reserve(bytes);
  for (const PlannedField* p : fields) pds::AppendWrapped(text, *p->field, p->cleaned);
  return text;
}

}  // namespace translationService
