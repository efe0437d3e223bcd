/*
 * Pins the exact bytes html::Writer produces for text, raw markup and links. Output accumulates
 * within a writer, so each test or link case starts with a new one.
 */
#include "lib/html/html.hpp"

#include <gtest/gtest.h>

namespace {

TEST(HtmlText, EscapesOnlyTheFiveCharacters) {
  html::Writer w;
  w.Text("a&b 'c' <d> \"e\" é/=;#%");
  EXPECT_EQ(w.str(), "a&amp;b &#39;c&#39; &lt;d&gt; &#34;e&#34; é/=;#%");
}

TEST(HtmlRaw, WritesMarkupUnchanged) {
  html::Writer w;
  w.Raw("<p class=\"x\">");
  w.Text("<&>");
  w.Raw("</p>");
  EXPECT_EQ(w.Take(), "<p class=\"x\">&lt;&amp;&gt;</p>");
}

TEST(HtmlLink, SanitisesThenEscapes) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  // Schemes match without regard to case. A colon after a slash does not end a scheme, so
  // "a/b:javascript" stays a relative link, while ":nothing" has an empty scheme and is replaced.
  // Accepted links are still escaped: "&y=2" becomes "&amp;y=2".
  const Case cases[] = {
      {"https://shop.test/a?x=1&y=2", "https://shop.test/a?x=1&amp;y=2"},
      {"HTTP://shop.test", "HTTP://shop.test"},
      {"MailTo:a@b.test", "MailTo:a@b.test"},
      {"tel:+123", "tel:+123"},
      {"ftp://f.test", "ftp://f.test"},
      {"FTPS://f.test", "FTPS://f.test"},
      {"javascript:alert('x')", "about:invalid#unsafe-url"},
      {"data:text/html,<b>", "about:invalid#unsafe-url"},
      {"httpx://shop.test", "about:invalid#unsafe-url"},
      {":nothing", "about:invalid#unsafe-url"},
      {"/relative/path?a=<b>", "/relative/path?a=&lt;b&gt;"},
      {"no-colon-here", "no-colon-here"},
      {"./x:y", "./x:y"},
      {"a/b:javascript", "a/b:javascript"},
      {"", ""},
  };
  for (const auto& c : cases) {
    html::Writer w;
    w.Link(c.in);
    EXPECT_EQ(w.str(), c.want) << c.in;
  }
}

}  // namespace
