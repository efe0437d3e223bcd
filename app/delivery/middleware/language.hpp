#pragma once
// The step of the chain that picks each request's language and stores it as the request's
// local values (locals::LangID, locals::Lang). It never rejects a request.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/service/langsService/lang_service.hpp"
#include "lib/http/http.hpp"

namespace middleware {

// Tries, in order, the query parameter lang_id, the cookie lang_id, Accept-Language and the
// default language; a step that yields nothing falls through. The lookups read the service's
// copy of the language table, so a slow or absent database never holds a request here.
http::Handler LanguageMiddleware(const langsService::LangService& srv);

// The first entry of an Accept-Language header reduced to its lower-case primary tag ("en-US,
// en;q=0.9" → "en"); empty when there is none.
std::string parseAcceptLanguage(std::string_view header);

// A language id of decimal digits only, at most 4294967295; nullopt otherwise.
std::optional<uint32_t> parseLangID(std::string_view text);

}  // namespace middleware
