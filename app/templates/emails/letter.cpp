/*
 * Writes each block of a message into the HTML writer and the plain text in the same call, so the
 * order of calls is the order of both forms. Callers add the heading and body blocks first, then
 * the footer, and finally call Take, which moves the content out and leaves the letter spent.
 */
#include "app/templates/emails/letter.hpp"

namespace emails {

// The first block gets no separator, so the text does not open with empty lines.
std::string& Letter::Block() {
  if (!text_.empty()) text_.append("\n\n");
  return text_;
}

void Letter::Heading(std::string_view text) {
  html_.Raw("<h1>");
  html_.Text(text);
  html_.Raw("</h1>");
  Block().append(text);
}

void Letter::Paragraph(std::string_view text) {
  html_.Raw("<p>");
  html_.Text(text);
  html_.Raw("</p>");
  Block().append(text);
}

void Letter::Strong(std::string_view text) {
  html_.Raw("<p><strong>");
  html_.Text(text);
  html_.Raw("</strong></p>");
  Block().append(text);
}

void Letter::Button(std::string_view href, std::string_view label) {
  html_.Raw("<div style=\"text-align: center;\"><a href=\"");
  html_.Link(href);
  html_.Raw("\" class=\"button\">");
  html_.Text(label);
  html_.Raw("</a></div>");
  // The text form bypasses the HTML writer, so the address is sanitized here explicitly.
  Block().append(label).append(": ").append(html::SanitizeURL(href));
}

void Letter::CopyLink(std::string_view intro, std::string_view url) {
  html_.Raw("<p>");
  html_.Text(intro);
  html_.Raw("</p><div class=\"link-container\">");
  html_.Text(url);
  html_.Raw("</div>");
}

void Letter::Warning(std::string_view title, std::string_view text) {
  html_.Raw("<div class=\"warning\"><strong>");
  html_.Text(title);
  html_.Raw("</strong> ");
  html_.Text(text);
  html_.Raw("</div>");
  Block().append(title).append(" ").append(text);
}

void Letter::Details(std::string_view title,
                     std::initializer_list<std::pair<std::string_view, std::string_view>> rows) {
  html_.Raw("<div class=\"info-box\"><strong>");
  html_.Text(title);
  html_.Raw("</strong>");
  // The rows extend this one block, each on a new line, so no empty line parts them from the
  // title.
  std::string& text = Block().append(title);
  for (const auto& [label, value] : rows) {
    html_.Raw("<p><strong>");
    html_.Text(label);
    html_.Raw("</strong> ");
    html_.Text(value);
    html_.Raw("</p>");
    text.append("\n").append(label).append(" ").append(value);
  }
  html_.Raw("</div>");
}

void Letter::Footer(std::string_view text) {
  // No paragraph tags here, because Card's frame already writes them around the footer.
  html_.Text(text);
  text_.append("\n\n-- \n").append(text).append("\n");
}

Rendered Letter::Take() { return {html_.Take(), std::move(text_)}; }

}  // namespace emails
