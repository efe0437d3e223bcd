#pragma once
// The stateless steps of a product translation: stripping the request down to bare mark-up,
// cutting the reply into fields, and rebuilding each field against its source's mark-up.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/product_description.hpp"

namespace productDescriptionService {

// Element names, text and the alt texts of images; other attributes (but namespace
// declarations, which the names need) are dropped, and each comment, processing instruction and
// directive becomes an empty <kept> element, which the reply must keep in its place. Ends at the
// first tokenizer error with what was built so far.
std::string cleanForPrompt(std::string_view text);
// Appends the cleaned text; false when the text is not well-formed (what precedes the error is
// appended).
bool AppendCleaned(std::string& out, std::string_view text);

// The reply cut along the wrapper elements of `tags`: the text inside each, in the order of
// `tags`. nullopt unless the reply is well-formed and holds at its top level exactly these
// wrappers, each once and in this order, with nothing but white space around them, and no
// wrapper of `tags` stands inside another.
std::optional<std::vector<std::string_view>> SplitWrapped(std::string_view reply,
                                                          std::span<const std::string_view> tags);

// The source's structure, attributes, comments and processing instructions (at the places of the
// reply's kept elements) with the translated texts and image alt texts; nullopt when the two do
// not have the same elements in the same order, or either is not well-formed.
std::optional<std::string> RebuildFromResponse(std::string_view source,
                                               std::string_view translated);

// The field's translation from `part`, what the reply holds inside the field's wrapper tag,
// rebuilt against the source field; nullopt when the part is not well-formed or not rebuildable.
std::optional<std::string> RebuildPart(std::string_view source, std::string_view part,
                                       std::string_view tag);
// The same for a reply of this one field (see SplitWrapped).
std::optional<std::string> resolveResponse(std::string_view source, std::string_view reply,
                                           std::string_view tag);

// The request text of a product's eight translated texts, each in its wrapper tag, plain texts
// escaped, cleaned; nullopt when a source text is not well-formed, which no reply could be
// rebuilt against.
std::optional<std::string> BuildTranslationRequest(const model::ProductDescription& pd);
// The source record with its eight texts taken from the reply (plain texts as plain text);
// nullopt when one cannot be.
std::optional<model::ProductDescription> ResolveTranslation(const model::ProductDescription& source,
                                                            std::string_view reply);
// The length of the eight translated texts.
size_t TranslatedTextBytes(const model::ProductDescription& pd);

}  // namespace productDescriptionService
