/*
 * Pins down which inputs the tokenizer accepts, the byte offset and message of each refusal, and
 * the exact tokens it hands out. Next has three outcomes: true with a token filled in, false at
 * the end of input, or an error. The table tests mostly go through Stream, which turns tokens into
 * strings and puts an error last as "!offset:message". The tests at the end drive one Tokenizer
 * and one Token by hand, because what they check is the state kept from one call to the next.
 */
#include "lib/xhtml/xhtml.hpp"

#include <gtest/gtest.h>

#include "tests/lib/xhtml/stream.hpp"

namespace {

using namespace std::literals;
using xhtml_test::Stream;
using Tokens = std::vector<std::string>;

// The input is a fragment, not a document: it may be empty, be bare text or have several top-level
// elements. A prefix without a declaration is accepted too, and the encoding name is compared
// without regard to case.
TEST(XhtmlValid, AcceptsWellFormedFragments) {
  const std::string_view cases[] = {
      "",
      "plain text only",
      "<p>one</p><p>two</p> and text after",
      "before <br/> between <br /> after",
      "<p>line<br/>break &nbsp;&copy;&euro;&hearts;&Omega;&sigmaf;</p>",
      "<a href=\"/x?a=1&amp;b=2\" title='it&apos;s \"quoted\"'>x</a>",
      "<a title=\"'single' inside\" alt='\"double\" inside'/>",
      "&lt;&gt;&amp;&quot;&apos; &#65;&#x41;&#x1F600;&#xFFFD;",
      "<![CDATA[ <not> & a tag ]]> ]] ] >",
      "<!-- a comment - with single dashes -->",
      "<!---->",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><p/>",
      "<?xml version='1.0' encoding='utf-8' standalone='yes'?>",
      "<?xml encoding=\"Utf-8\"?>",
      "<?php echo 1; ?><?empty?>",
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"x.dtd\">",
      "<!DOCTYPE x [ <!ENTITY e \"<v>\"> <!-- '\" > --> ]><x/>",
      "<p\n  class=\"a\"\tid = \"b\" >x</p >",
      "<ns:p xmlns:ns=\"u\"><ns:q/></ns:p>",
      "<unbound:p></unbound:p>",
      "<p xml:lang=\"pl\">zażółć gęślą jaźń 日本語 😀</p>",
      "<é名 ñ=\"1\"/>",
      "tab\there\r\nwindows\rold mac",
      "<a b=\"1\"c=\"2\"/>",   // no white space between attributes: not checked
      "<a b=\"1\" b=\"2\"/>",  // repeated attribute names: not checked
      "<table><tr><td>1</td></tr></table>",
  };
  // A failure prints the token stream as well, whose last entry then holds the offset and message
  // of the unexpected error.
  for (auto c : cases)
    EXPECT_TRUE(xhtml::Valid(c)) << c << "\n" << ::testing::PrintToString(Stream(c));
}

// Each input has to fail at an exact byte, with a message that contains the given words.
TEST(XhtmlValid, RefusesMalformedAtTheFaultsOffset) {
  struct Case {
    std::string_view in;
    // Counted in bytes, not characters: the two-byte é before a cut sequence puts that fault at 2.
    size_t offset;
    std::string_view message;  // part of the message
  };
  // A mismatched end tag is reported where it starts: in "<p><br></p>" the tags before it take 3 +
  // 4 bytes, hence 7. An element left open is reported at the input's length. Most reference
  // faults point at the ampersand, even when the digits are what is wrong. A double dash in a
  // comment is reported at its first dash, so "<!-- a --->" fails at 7. Inputs with a NUL byte
  // need the sv suffix, since a view made from a plain literal would end at the NUL.
  const Case cases[] = {
      // nesting and end tags
      {"<p>", 3, "<p> is not closed"},
      {"<p><br></p>", 7, "<br> closed by </p>"},
      {"<a><b></a></b>", 6, "<b> closed by </a>"},
      {"<abbr>x</a>", 7, "<abbr> closed by </a>"},  // an end tag that is a prefix of the name
      {"</p>", 0, "without a start tag"},
      {"x</p>", 1, "without a start tag"},
      {"<p:a xmlns:p=\"u\"></q:a>", 17, "closed by </q:a>"},
      {"<p:a xmlns:p=\"u\" xmlns:q=\"u\"></q:a>", 29, "closed by"},  // same space, other prefix
      {"<p></p", 6, "unexpected end of input"},
      {"<p></p x>", 7, "expected >"},
      {"<p></>", 5, "element name"},
      {"< p/>", 1, "element name"},
      {"<1p/>", 1, "element name"},
      {"a < b", 3, "element name"},
      {"<", 1, "unexpected end of input"},
      {"<p/ >", 3, "> after /"},
      // attributes
      {"<input disabled/>", 15, "without a value"},
      {"<a href=x/>", 8, "not in quotes"},
      {"<a href=\"x/>", 12, "end of input in an attribute value"},
      {"<a title=\"a<b\"/>", 11, "< inside an attribute value"},
      {"<a title=\"&\"/>", 10, "& not followed"},
      {"<a =\"x\"/>", 3, "attribute name"},
      {"<a b=\"1\"", 8, "unexpected end of input"},
      {"<a b", 4, "unexpected end of input"},
      {"<a b=", 5, "unexpected end of input"},
      // references
      {"salt & pepper", 5, "& not followed"},
      {"&nbsp", 0, "& not followed"},
      {"&;", 0, "& not followed"},
      {"&unknown;", 0, "unknown entity &unknown;"},
      {"&NBSP;", 0, "unknown entity"},
      {"ok &#;", 3, "malformed character reference"},
      {"&#x;", 0, "malformed"},
      {"&#X41;", 0, "malformed"},
      {"&#65", 0, "malformed"},
      {"&#0;", 0, "not allowed"},
      {"&#x1F;", 0, "not allowed"},
      {"&#xD800;", 0, "not allowed"},
      {"&#xFFFE;", 0, "not allowed"},
      {"&#x110000;", 0, "not allowed"},
      {"&#99999999999999999999999;", 0, "not allowed"},
      // CDATA and ]]>
      {"a ]]> b", 2, "]]> outside a CDATA section"},
      {"<a t=\"]]>\"/>", 6, "]]> outside"},
      {"<![CDATA[ open", 14, "end of input in a CDATA section"},
      {"<![cdata[x]]>", 0, "<![ not starting a CDATA section"},
      // comments
      {"<!-- a -- b -->", 7, "-- inside a comment"},
      {"<!-- a --->", 7, "-- inside a comment"},
      {"<!-- open", 9, "end of input in a comment"},
      {"<!-- open --", 12, "end of input in a comment"},
      {"<!- x ->", 0, "<!- not starting a comment"},
      // processing instructions and the XML declaration
      {"<?xml version=\"1.1\"?>", 15, "version 1.1"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", 30, "encoding ISO-8859-1"},
      {"<?xml version=1.0?>", 14, "malformed XML declaration"},
      {"<? x?>", 2, "target name"},
      {"<?pi open", 9, "end of input in a processing instruction"},
      // directives
      {"<!DOCTYPE x", 11, "end of input in a directive"},
      {"<!DOCTYPE x \"a>", 15, "end of input in a directive"},
      {"<!DOCTYPE x [ <!ENTITY e \"v\"> ", 30, "end of input in a directive"},
      // characters
      {"a\0b"sv, 1, "character U+0000 is not allowed"},
      {"a\x01", 1, "U+0001"},
      {"<p a=\"\x1b\"/>", 6, "U+001B"},
      {"\xff", 0, "invalid UTF-8"},
      {"ok\x80", 2, "invalid UTF-8"},
      {"\xc0\xaf", 0, "invalid UTF-8"},          // overlong /
      {"\xe0\x80\xaf", 0, "invalid UTF-8"},      // overlong /
      {"\xed\xa0\x80", 0, "invalid UTF-8"},      // surrogate D800
      {"\xf4\x90\x80\x80", 0, "invalid UTF-8"},  // beyond U+10FFFF
      {"\xf8\x88\x80\x80\x80", 0, "invalid UTF-8"},
      {"é\xc3", 2, "invalid UTF-8"},  // cut at the end
      {"\xef\xbf\xbe", 0, "U+FFFE is not allowed"},
      {"<!-- \xff -->", 5, "invalid UTF-8"},
      {"<?pi \x02?>", 5, "U+0002"},
      {"<!DOCTYPE \xc3(>", 10, "invalid UTF-8"},
      {"<![CDATA[\x00]]>"sv, 9, "U+0000"},
      {"<p\xff/>", 2, "invalid UTF-8"},
  };
  for (const auto& c : cases) {
    xhtml::Tokenizer tokenizer(c.in);
    xhtml::Token token;
    std::expected<bool, xhtml::SyntaxError> more;
    // Stops on an error or at the end of input. If more still holds a value after the loop, the
    // input was read to its end without complaint, which the assertion below turns into a failure.
    while ((more = tokenizer.Next(token)) && *more) {
    }
    ASSERT_FALSE(more.has_value()) << ::testing::PrintToString(c.in);
    EXPECT_EQ(more.error().offset, c.offset)
        << ::testing::PrintToString(c.in) << " " << more.error().message;
    EXPECT_NE(more.error().message.find(c.message), std::string::npos)
        << ::testing::PrintToString(c.in) << " " << more.error().message;
    // Valid has to agree with the tokenizer on the same input.
    EXPECT_FALSE(xhtml::Valid(c.in));
  }
}

// Expected tokens are written in the notation of Show, so a namespace appears in brackets before
// the prefix.
TEST(XhtmlTokens, StreamsOfTokens) {
  struct Case {
    std::string_view in;
    Tokens want;
  };
  // A self-closing tag gives a start and an end token. An undeclared prefix stands as its own
  // namespace, so p:a shows as [p]p:a, while xml is bound without a declaration. A default
  // namespace covers element names but not unprefixed attributes, which is why q has no brackets.
  // An end tag is still resolved with the declarations of its own element. An empty xmlns takes
  // the default away again. In the last case 3 + 2 + 4 bytes of markup and text and the 5 of "salt
  // " put the ampersand at 14.
  const Case cases[] = {
      {"", {}},
      {"<p class=\"x\" id='y'>Hi <b>you</b>!</p>",
       {"<p class=\"x\" id=\"y\">", "T:Hi ", "<b>", "T:you", "</b>", "T:!", "</p>"}},
      {"a<br/>b", {"T:a", "<br>", "</br>", "T:b"}},
      {"<img src=\"a.png\" alt=\"A\" />", {"<img src=\"a.png\" alt=\"A\">", "</img>"}},
      // one text token per run of character data, references and CDATA resolved
      {"a &amp; b&lt;&#x263A;&#9731;<![CDATA[<x> & ]]>&nbsp;c", {"T:a & b<☺☃<x> & \u00a0c"}},
      {"&amp;lt; &#38;#60;", {"T:&lt; &#60;"}},  // resolved once, never again
      {"<![CDATA[]]>", {}},
      {"<p><![CDATA[]]></p>", {"<p>", "</p>"}},
      // line ends
      {"a\r\nb\rc\n\rd\r", {"T:a\nb\nc\n\nd\n"}},
      {"<p t=\"1\r\n2\r3\">x</p>", {"<p t=\"1\n2\n3\">", "T:x", "</p>"}},
      {"<![CDATA[a\r\nb]]>", {"T:a\nb"}},
      {"&#13;", {"T:\r"}},  // a referenced CR is a character, not a line end
      {"<p t=\"&lt;&quot;&#39;\"/>", {"<p t=\"<\"'\">", "</p>"}},
      // comments, processing instructions, directives
      {"<!-- note -->x<!---->", {"C: note ", "T:x", "C:"}},
      {"<?xml version=\"1.0\"?>\n<?pi  some data ?><?empty?>",
       {"P:xml:version=\"1.0\"", "T:\n", "P:pi:some data ", "P:empty:"}},
      {"<!DOCTYPE html><html></html>", {"D:DOCTYPE html", "<html>", "</html>"}},
      {"<!DOCTYPE x [<!ENTITY a \"&#60;>\"><!-- > -->]>",
       {"D:DOCTYPE x [<!ENTITY a \"&#60;>\"><!-- > -->]"}},
      // names and namespaces
      {"<p:a/>", {"<[p]p:a>", "</[p]p:a>"}},
      {"<a:b:c/><:x/><y:/>", {"<a:b:c>", "</a:b:c>", "<:x>", "</:x>", "<y:>", "</y:>"}},
      {"<html xmlns=\"http://www.w3.org/1999/xhtml\"><p q=\"1\"/></html><p/>",
       {"<[http://www.w3.org/1999/xhtml]html xmlns=\"http://www.w3.org/1999/xhtml\">",
        "<[http://www.w3.org/1999/xhtml]p q=\"1\">", "</[http://www.w3.org/1999/xhtml]p>",
        "</[http://www.w3.org/1999/xhtml]html>", "<p>", "</p>"}},
      {"<x:a xmlns:x=\"urn:x\" x:k=\"v\"><x:b/></x:a><x:c/>",
       {"<[urn:x]x:a [xmlns]xmlns:x=\"urn:x\" [urn:x]x:k=\"v\">", "<[urn:x]x:b>", "</[urn:x]x:b>",
        "</[urn:x]x:a>", "<[x]x:c>", "</[x]x:c>"}},
      {"<p xml:lang=\"pl\"/>",
       {"<p [http://www.w3.org/XML/1998/namespace]xml:lang=\"pl\">", "</p>"}},
      // inner declarations shadow outer ones and end with their element
      {"<a xmlns=\"u1\" xmlns:p=\"v1\"><b xmlns=\"u2\" xmlns:p=\"v2\"><p:c/></b><p:d/></a>",
       {"<[u1]a xmlns=\"u1\" [xmlns]xmlns:p=\"v1\">", "<[u2]b xmlns=\"u2\" [xmlns]xmlns:p=\"v2\">",
        "<[v2]p:c>", "</[v2]p:c>", "</[u2]b>", "<[v1]p:d>", "</[v1]p:d>", "</[u1]a>"}},
      {"<a xmlns=\"u\"><b xmlns=\"\"/></a>",
       {"<[u]a xmlns=\"u\">", "<b xmlns=\"\">", "</b>", "</[u]a>"}},
      // the value of a declaration is resolved like any other
      {"<p:a xmlns:p=\"urn:&amp;\"/>", {"<[urn:&]p:a [xmlns]xmlns:p=\"urn:&\">", "</[urn:&]p:a>"}},
      // tokens before an error are delivered, then the error
      {"<p>ok</p>salt & pepper",
       {"<p>", "T:ok", "</p>", "!14:& not followed by a character reference (write &amp;)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Stream(c.in), c.want) << c.in;
}

// Long plain runs are skipped many bytes at a time: a byte that needs a look must be found at
// every position of such a run, in text and in values.
TEST(XhtmlTokens, SpecialBytesAtEveryPositionOfALongRun) {
  struct Case {
    std::string_view special;
    std::string_view text;  // what the text or value holds in its place, empty when refused
  };
  const Case cases[] = {
      {"&amp;", "&"}, {"\r\n", "\n"}, {"\r", "\n"}, {"\t", "\t"}, {"é", "é"},
      {"]", "]"},     {"]]>", ""},    {"\x01", ""}, {"\xc3", ""}, {"\x7f", "\x7f"},
  };
  for (const auto& c : cases) {
    // Moving the special bytes through 40 plain ones puts them at each distance from the start of
    // the run. At least one b always follows, so \xc3 is a broken sequence rather than a cut
    // input, and a lone \r is never followed by \n.
    for (size_t at = 0; at < 40; ++at) {
      const std::string before(at, 'a'), after(40 - at, 'b');
      const std::string text = before + std::string(c.special) + after;
      const std::string want = before + std::string(c.text) + after;
      const auto stream = Stream(text);
      // The same run as an attribute value, where line ends and references have to come out the
      // same way.
      const auto in_value = Stream("<p v=\"" + text + "\"/>");
      if (c.text.empty()) {
        // The error is the only entry: the plain bytes before the fault are not handed out as a
        // text token first.
        ASSERT_EQ(stream.size(), 1u) << c.special << at;
        EXPECT_EQ(stream[0].substr(0, 1 + std::to_string(at).size()), "!" + std::to_string(at))
            << c.special << at;
        // The value starts after the 6 bytes of <p v=", so every offset moves by 6.
        EXPECT_EQ(in_value.back().substr(0, 1 + std::to_string(at + 6).size()),
                  "!" + std::to_string(at + 6))
            << c.special << at;
      } else {
        EXPECT_EQ(stream, Tokens{"T:" + want}) << c.special << at;
        EXPECT_EQ(in_value, (Tokens{"<p v=\"" + want + "\">", "</p>"})) << c.special << at;
      }
    }
  }
  // The quote that does not close the value, and < ending the text, at every position.
  for (size_t at = 0; at < 40; ++at) {
    const std::string before(at, 'a'), after(40 - at, 'b');
    // An apostrophe is ordinary content between double quotes.
    EXPECT_EQ(Stream("<p v=\"" + before + "'" + after + "\"/>"),
              (Tokens{"<p v=\"" + before + "'" + after + "\">", "</p>"}));
    Tokens want = {"<br>", "</br>", "T:" + after};
    // At position 0 nothing precedes the tag, and an empty text token is never expected. The text
    // after it has at least one byte.
    if (at > 0) want.insert(want.begin(), "T:" + before);
    EXPECT_EQ(Stream(before + "<br/>" + after), want);
  }
}

TEST(XhtmlTokens, OffsetsAreWhereTokensStart) {
  // Each offset is the sum of the source lengths before it: 2 for "ab", 9 for the start tag, 5 for
  // &amp;, 5 for <br/>, 4 for </p>, 8 for the comment and 7 for the processing instruction. A
  // reference counts as written, not as the one character it stands for.
  const std::string_view in = "ab<p x=\"1\">&amp;<br/></p><!--c--><?t d?><!D>";
  xhtml::Tokenizer tokenizer(in);
  xhtml::Token token;
  std::vector<size_t> offsets;
  while (tokenizer.Next(token).value()) offsets.push_back(token.offset);
  // text, <p>, text, <br/> twice (start and end at the tag), </p>, comment, PI, directive
  EXPECT_EQ(offsets, (std::vector<size_t>{0, 2, 11, 16, 16, 21, 25, 33, 40}));
}

TEST(XhtmlTokens, ErrorIsFinalAndBuffersAreReused) {
  // The start tag takes 15 bytes and the text 4, so the mismatched end tag is at 19.
  xhtml::Tokenizer tokenizer("<a k=\"v\" l=\"w\">text</b>");
  xhtml::Token token;
  ASSERT_TRUE(tokenizer.Next(token).value());
  ASSERT_EQ(token.attrs.size(), 2u);
  ASSERT_TRUE(tokenizer.Next(token).value());
  EXPECT_EQ(token.kind, xhtml::Kind::kText);
  // The same Token held two attributes and a name a moment ago. A text token has to clear them, or
  // callers that reuse the Token would see leftovers of the previous tag.
  EXPECT_TRUE(token.attrs.empty());
  EXPECT_TRUE(token.name.local.empty());
  // Asking again after an error must neither resume behind the fault nor report the end of input:
  // each call repeats the error at the same offset.
  for (int i = 0; i < 3; ++i) {
    auto more = tokenizer.Next(token);
    ASSERT_FALSE(more.has_value());
    EXPECT_EQ(more.error().offset, 19u);
  }
}

TEST(XhtmlTokens, EndOfInputStaysTheEnd) {
  xhtml::Tokenizer tokenizer("<p/>");
  xhtml::Token token;
  // The single tag accounts for two tokens, its start and its end, so the third call is the first
  // to report the end. A further call must give the same answer rather than an error.
  EXPECT_TRUE(tokenizer.Next(token).value());
  EXPECT_TRUE(tokenizer.Next(token).value());
  EXPECT_FALSE(tokenizer.Next(token).value());
  EXPECT_FALSE(tokenizer.Next(token).value());
}

}  // namespace
