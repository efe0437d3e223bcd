#pragma once
// Building blocks shared by the messages.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/templates/emails/letter.hpp"
#include "app/templates/layout/layout.hpp"

namespace emails {

// The whole message: the layout's frame titled `title` around the card, container >
// email-wrapper > (email-header h1 `heading`, email-body, email-footer p `footer`).
Rendered Card(std::string_view title, std::string_view heading,
              const std::function<void(Letter&)>& body, std::string_view footer);

// "© <year> <shop>. " and the translated footer text.
std::string FooterText(uint64_t langID, int year, std::string_view shop);

// "email.email_greeting_name" with the person's name, or "email.email_greeting" without one.
std::string Greeting(uint64_t langID, std::string_view name);

}  // namespace emails
