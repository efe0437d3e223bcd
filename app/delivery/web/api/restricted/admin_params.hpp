#pragma once
// The administration endpoints' inputs, checked like the product endpoints' parameters: the
// first bad one decides (ErrBadAttribute).

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/service/adminService/adminService.hpp"
#include "lib/errors/errors.hpp"
#include "lib/http/http.hpp"

namespace restricted {

// A positive decimal account id of at most 19 digits; nullopt for anything else.
std::optional<uint64_t> ParseAccountID(std::string_view text);

// Paging and filters of the list from the query; ErrBadAttribute at the first bad value.
errors::Result<adminService::ListQuery> ListQueryOf(const http::Ctx& c);
// limit and offset alone (the trail).
errors::Result<adminService::ListQuery> PagingOf(const http::Ctx& c);

// The positive integer `member` of a JSON body: ErrJSONRequired unless it is application/json,
// ErrInvalidBody when it does not decode, ErrBadAttribute unless the member is one.
errors::Result<uint64_t> BodyID(const http::Ctx& c, std::string_view member);
// The account id of an action's body: ErrJSONRequired unless it is application/json,
// ErrInvalidBody when it does not decode, ErrBadAttribute unless "id" is a positive integer.
errors::Result<uint64_t> ActionID(const http::Ctx& c);

}  // namespace restricted
