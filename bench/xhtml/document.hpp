#pragma once
// A generated XHTML document of about a given size, shaped like long product descriptions:
// headings, paragraphs with inline mark-up and links, lists, tables, images, comments, character
// references and non-ASCII text, all inside one root element so that XML parsers take it too.
// Only the references that XML knows by name are used, so that libxml2 reads the same text.

#include <cstddef>
#include <string>

namespace xhtml_bench {

inline std::string GenerateDocument(size_t bytes) {
  static constexpr const char* kSections[] = {
      "<h2 class=\"section-title\">Opis produktu &amp; zastosowanie</h2>\n",
      "<p class=\"lead\" style=\"margin:0 0 1em\">Zażółć gęślą jaźń: <strong>wysoka "
      "jakość</strong> i <em>trwałość</em> &#8211; sprawdzone w praktyce. "
      "<a href=\"https://shop.example/kategoria/produkt?id=42&amp;ref=opis\" "
      "title=\"Zobacz więcej\">Zobacz szczegóły</a>.</p>\n",
      "<ul class=\"features\">\n<li>Wymiary: 120&#160;×&#160;80&#160;cm</li>\n"
      "<li>Waga &lt; 2&#160;kg</li>\n<li>Kolor: <span style=\"color:#c00\">czerwony</span></li>\n"
      "</ul>\n",
      "<table class=\"specs\"><tbody>\n<tr><th scope=\"row\">Materiał</th><td>Stal "
      "nierdzewna</td></tr>\n<tr><th scope=\"row\">Gwarancja</th><td>24 miesiące</td></tr>\n"
      "</tbody></table>\n",
      "<p><img src=\"/img/p/4/2/42-large_default.jpg\" alt=\"Widok z przodu\" width=\"800\" "
      "height=\"600\" /><br />Zdjęcie poglądowe.</p>\n<!-- generated section -->\n",
      "<p>Product made for everyday use; easy to clean, safe for children &gt; 3 years and "
      "delivered with a manual in English, Deutsch, Français and Polski.</p>\n",
  };
  std::string doc = "<div class=\"product-description\" xmlns=\"http://www.w3.org/1999/xhtml\">\n";
  for (size_t i = 0; doc.size() < bytes; ++i) doc += kSections[i % std::size(kSections)];
  doc += "</div>\n";
  return doc;
}

}  // namespace xhtml_bench
