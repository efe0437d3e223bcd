#pragma once
// The request's local values, typed: the language chosen by the language step ("langID",
// "lang") and the account the authentication step read ("userID", "user"). Only the two
// setters below write them, so every reader gets the type its writer stored.

#include <cstdint>
#include <optional>

#include "app/model/customer.hpp"
#include "app/view/language.hpp"
#include "lib/http/http.hpp"

namespace locals {

// The request's language id and record; absent when no language was found.
std::optional<uint64_t> LangID(const http::Ctx& c);
const view::Language* Lang(const http::Ctx& c);
// Stores both.
void SetLang(http::Ctx& c, view::Language lang);

// The signed-in account's id and session record; absent before the authentication step.
std::optional<uint64_t> UserID(const http::Ctx& c);
const model::UserSession* User(const http::Ctx& c);
// The session of the request's access token; absent before the authentication step.
std::optional<uint64_t> SessionID(const http::Ctx& c);
// Stores the three from the account and the token's session.
void SetUser(http::Ctx& c, const model::Customer& customer, uint64_t sessionID);

}  // namespace locals
