#pragma once
// Texts built into the executable at build time: the OpenAPI document and the documentation
// page that displays it. Both are served unchanged.

#include <string_view>

namespace api {

// The OpenAPI 3.0.3 document of the service (app/api/openapi.json).
extern const std::string_view ApenapiJson;
// The HTML documentation page (app/api/swagger/index.html).
extern const std::string_view swaggerHTML;
// The mark-up allowed in product texts (policy/product-text-allow-list.json).
extern const std::string_view productTextAllowList;

}  // namespace api
