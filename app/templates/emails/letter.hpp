#pragma once
// One message written in both of its forms at once: the HTML document and the plain-text part
// made from the same texts, in which every link is written out in full. Blocks are separated by
// an empty line in the text; the footer follows a signature line ("-- ").

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "lib/html/html.hpp"

namespace emails {

struct Rendered {
  std::string html;
  std::string text;
};

class Letter {
 public:
  // For the mark-up only the HTML form has (the frame, the card's boxes).
  html::Writer& Html() { return html_; }

  void Heading(std::string_view text);    // <h1>
  void Paragraph(std::string_view text);  // <p>
  void Strong(std::string_view text);     // <p><strong>
  // A centred button; in the text, "label: link" with the link as the button's href has it.
  void Button(std::string_view href, std::string_view label);
  // The link again as text, for mail readers that drop buttons; the text form has the link
  // already, so there it adds nothing.
  void CopyLink(std::string_view intro, std::string_view url);
  // <div class="warning"><strong>title</strong> text</div>
  void Warning(std::string_view title, std::string_view text);
  // <div class="info-box"><strong>title</strong><p><strong>label</strong> value</p>...</div>
  void Details(std::string_view title,
               std::initializer_list<std::pair<std::string_view, std::string_view>> rows);
  // The footer's one paragraph, after the signature line in the text.
  void Footer(std::string_view text);

  Rendered Take();

 private:
  // Starts a block of the text form.
  std::string& Block();

  html::Writer html_;
  std::string text_;
};

}  // namespace emails
