/*
 * Supplies the card frame, footer line and greeting that the messages share. Card alternates raw
 * frame mark-up with letter blocks, so the calls must stay in this order for the tags to nest.
 */
#include "app/templates/emails/parts.hpp"

#include <fmt/format.h>

#include "app/utils/i18n/i18n.hpp"

namespace emails {

Rendered Card(std::string_view title, std::string_view heading,
              const std::function<void(Letter&)>& body, std::string_view footer) {
  Letter l;
  layout::Base(l.Html(), title, [&](html::Writer& w) {
    w.Raw("<div class=\"container\"><div class=\"email-wrapper\"><div class=\"email-header\">");
    l.Heading(heading);
    w.Raw("</div><div class=\"email-body\">");
    body(l);
    w.Raw("</div><div class=\"email-footer\"><p>");
    l.Footer(footer);
    w.Raw("</p></div></div></div>");
  });
  // Taken only after Base has returned, when the document is complete.
  return l.Take();
}

std::string FooterText(uint64_t langID, int year, std::string_view shop) {
  const std::string rest = i18n::T___(langID, "email.email_footer");
  // A separate format, so that an empty shop leaves no stray space before the full stop.
  if (shop.empty()) return fmt::format("© {}. {}", year, rest);
  return fmt::format("© {} {}. {}", year, shop, rest);
}

std::string Greeting(uint64_t langID, std::string_view name) {
  if (name.empty()) return i18n::T___(langID, "email.email_greeting");
  return i18n::T___(langID, "email.email_greeting_name", std::string(name));
}

}  // namespace emails
