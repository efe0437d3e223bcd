/*
 * Writes the pieces the messages are built from, straight into the writer. Fixed mark-up goes
 * through Raw and passed-in texts through Text, while a button's address goes through Link. The
 * class names have to match the layout's style sheet.
 */
#include "app/templates/emails/parts.hpp"

#include "app/utils/i18n/i18n.hpp"

namespace emails {

void Card(html::Writer& w, std::string_view heading, const layout::Component& body,
          const layout::Component& footer) {
  w.Raw("<div class=\"container\"><div class=\"email-wrapper\"><div class=\"email-header\"><h1>");
  w.Text(heading);
  w.Raw("</h1></div><div class=\"email-body\">");
  // The body runs between its opening and closing tags, so it must close every element it opens.
  body(w);
  w.Raw("</div><div class=\"email-footer\"><p>");
  footer(w);
  w.Raw("</p></div></div></div>");
}

void Paragraph(html::Writer& w, std::string_view text) {
  w.Raw("<p>");
  w.Text(text);
  w.Raw("</p>");
}

void CenteredButton(html::Writer& w, std::string_view href, std::string_view text) {
  w.Raw("<div style=\"text-align: center;\"><a href=\"");
  w.Link(href);
  w.Raw("\" class=\"button\">");
  w.Text(text);
  w.Raw("</a></div>");
}

void LinkBlock(html::Writer& w, std::string_view url) {
  w.Raw("<div class=\"link-container\">");
  w.Text(url);
  w.Raw("</div>");
}

void TranslatedFooter(html::Writer& w, uint64_t langID) {
  // The fixed start already ends in a space, so the translated text follows directly.
  w.Raw(kFooterStart);
  w.Text(i18n::T___(langID, "email.email_footer"));
}

}  // namespace emails
