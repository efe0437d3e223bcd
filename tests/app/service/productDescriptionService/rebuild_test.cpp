// The stateless steps of a translation: what is sent, how the reply is cut into fields and how
// each field is rebuilt against its source.

#include "app/service/productDescriptionService/rebuild.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/service/productDescriptionService/productDescriptionService.hpp"

namespace productDescriptionService {
namespace {

// One text before and after cleaning; name only labels a failure.
struct CleanCase {
  const char* name;
  const char* in;
  const char* out;
};

// The cleaned text is what the reply is later compared with, so it keeps every element and its
// nesting. Comments, processing instructions and directives become empty kept elements, which mark
// the places where RebuildFromResponse puts the originals back.
TEST(CleanForPrompt, KeepsBareMarkupAndImageAltTexts) {
  // Two cases need a closer look. In the one that stops at the first error, the whole text run
  // with the bare ampersand is lost, "bad " included, and b stays open, so broken input gives
  // broken output. In the one with references, &nbsp; becomes the character U+00A0 itself, while
  // &amp; and &lt; are escaped again because they would otherwise be read as mark-up.
  const CleanCase cases[] = {
      {"plain text", "Hello", "Hello"},
      {"attributes dropped",
       R"(<p class="x" style="color:red">Hi <a href="/a?b=1&amp;c=2">link</a></p>)",
       "<p>Hi <a>link</a></p>"},
      {"img keeps only alt, empty tag as start and end",
       R"(<img src="a.png" alt="A cat" title="t"/>)", R"(<img alt="A cat"></img>)"},
      {"comment, PI and directive as kept elements", "<!DOCTYPE x><?pi data?><p><!-- c -->a</p>",
       "<kept></kept><kept></kept><p><kept></kept>a</p>"},
      {"references stay escaped", "<p>Salt &amp; pepper &lt;3 &nbsp;x</p>",
       "<p>Salt &amp; pepper &lt;3 \u00a0x</p>"},
      {"alt value escaped", R"(<img alt="&quot;A&quot; &amp; &lt;B&gt;"/>)",
       R"(<img alt="&quot;A&quot; &amp; &lt;B&gt;"></img>)"},
      {"prefixed name as written", R"(<p xml:lang="en"><o:p>x</o:p></p>)", "<p><o:p>x</o:p></p>"},
      {"namespace declarations kept", R"(<v:a xmlns:v="urn:v" id="1">x</v:a>)",
       R"(<v:a xmlns:v="urn:v">x</v:a>)"},
      {"CR LF and CR as LF", "<p>a\r\nb\rc</p>", "<p>a\nb\nc</p>"},
      {"stops at the first error", "<p>ok</p><b>bad & </b>", "<p>ok</p><b>"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanForPrompt(c.in), c.out) << c.name;
}

// Holds only for well-formed input, as the case above that stops at an error shows. The CDATA text
// has a bare ampersand and something like a tag, which must not come out as plain unescaped
// characters.
TEST(CleanForPrompt, OutputOfValidInputIsValid) {
  const char* inputs[] = {"<p>a &amp; b &lt; c &gt; d</p>", R"(<img alt="x &quot;y&quot;"/>)",
                          "<![CDATA[<not a tag> & ]]>"};
  for (const char* in : inputs) EXPECT_TRUE(isValidXHTML(cleanForPrompt(in))) << in;
}

// The reply read as a whole: a wrapper counts only at the top level, once, in the order sent.
TEST(SplitWrapped, OnlyTheTopLevelWrappersInTheirOrder) {
  // Names without brackets, in the order in which the parts must come back. A part is matched by
  // its position in this order, so a reply with b before a is refused and not sorted.
  const std::string_view tags[] = {"a", "b"};
  using Parts = std::vector<std::string>;
  // want is empty when the reply is refused as a whole. There is no partial result: with b
  // missing, the sound part a is not returned either.
  struct Case {
    const char* name;
    const char* reply;
    std::optional<Parts> want;
  } cases[] = {
      {"line feeds around", "\n<a>one <i>x</i></a>\n\n<b></b>\n", Parts{"one <i>x</i>", ""}},
      {"empty-element wrapper", "<a/><b>two</b>", Parts{"", "two"}},
      {"the other wrapper inside a part", "<a><b>evil</b></a><b>two</b>", std::nullopt},
      {"its own wrapper inside its part", "<a><p><a>x</a></p></a><b>two</b>", std::nullopt},
      {"a prefixed wrapper inside a part", "<a><p:b>x</p:b></a><b>two</b>", std::nullopt},
      {"repeated", "<a>one</a><a>again</a><b>two</b>", std::nullopt},
      {"out of order", "<b>two</b><a>one</a>", std::nullopt},
      {"one missing", "<a>one</a>", std::nullopt},
      {"one too many", "<a>one</a><b>two</b><b>three</b>", std::nullopt},
      {"text before", "junk <a>one</a><b>two</b>", std::nullopt},
      {"text after", "<a>one</a><b>two</b> more", std::nullopt},
      {"an element between", "<a>one</a><p>x</p><b>two</b>", std::nullopt},
      {"a comment between", "<a>one</a><!-- c --><b>two</b>", std::nullopt},
      {"prefixed wrapper", "<x:a>one</x:a><b>two</b>", std::nullopt},
      {"not well-formed", "<a>one</a><b>two", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = SplitWrapped(c.reply, tags);
    // Stays empty when the reply was refused, so one comparison covers both outcomes, and a
    // refusal is told apart from parts that are empty strings.
    std::optional<Parts> parts;
    // Copied into strings so that the result has the same type as want and can be compared and
    // printed.
    if (got) parts = Parts(got->begin(), got->end());
    EXPECT_EQ(parts, c.want) << c.name;
  }
}

// source is the stored text with its attributes, translated is the reply's part with the wrapper
// already cut off.
struct RebuildCase {
  const char* name;
  const char* source;
  const char* translated;
  // Empty means the reply is refused. An empty string is a result, as in the case where both texts
  // are empty.
  std::optional<std::string> want;
};

// The elements of both texts must agree in name, order and nesting. Attributes come from the
// source and texts from the reply, except that an img takes its alt from the reply alone.
TEST(RebuildFromResponse, SourceMarkupWithTranslatedTexts) {
  // The case with the moved kept element shows how texts are paired. The source has "a ", the
  // comment and "b"; the reply has "x y", kept and nothing more. "x y" replaces "a ", the comment
  // goes where kept stands, and as the reply has no text after it the source's "b" stays, giving
  // "x y", comment, "b". In the img case alt stood first in the source but is written last, and an
  // img without alt in the reply gets none from the source.
  const RebuildCase cases[] = {
      {"text", "Hello", "Hallo", "Hallo"},
      {"attributes from the source", R"(<p class="lead"><a href="/x" style="c">Buy</a> now</p>)",
       "<p><a>Kup</a> teraz</p>", R"(<p class="lead"><a href="/x" style="c">Kup</a> teraz</p>)"},
      {"img: source attributes, translated alt behind them, empty-element tag",
       R"(<img alt="cat" src="c.png" width="3"/>)", R"(<img alt="kot"></img>)",
       R"(<img src="c.png" width="3" alt="kot" />)"},
      {"img without alt in the reply loses it", R"(<img alt="cat" src="c.png"/>)", "<img></img>",
       R"(<img src="c.png" />)"},
      {"br stays empty", "<p>a<br/>b</p>", "<p>x<br></br>y</p>", "<p>x<br />y</p>"},
      // Comments, PIs and directives come back where the reply's kept elements stand, and the
      // texts on both sides of them are the reply's.
      {"comment between texts", "<p>Turn it <!-- cw -->to grind.</p>",
       "<p>Obróć, <kept></kept>aby mielić.</p>", "<p>Obróć, <!-- cw -->aby mielić.</p>"},
      {"processing instruction between texts", "<p>a<?php echo 1?>b</p>", "<p>x<kept></kept>y</p>",
       "<p>x<?php echo 1?>y</p>"},
      {"comment at the start and at the end", "<!-- s -->Hello<!-- e -->",
       "<kept></kept>Witaj<kept></kept>", "<!-- s -->Witaj<!-- e -->"},
      {"directive before an element", "<!DOCTYPE p><p>a</p>", "<kept></kept><p>x</p>",
       "<!DOCTYPE p><p>x</p>"},
      {"reply moves the kept element", "<p>a <!-- c -->b</p>", "<p>x y<kept></kept></p>",
       "<p>x y<!-- c -->b</p>"},
      {"PI without content", "<p><?go?>a</p>", "<p><kept></kept>b</p>", "<p><?go?>b</p>"},
      {"kept element with content", "<p><!-- c --></p>", "<p><kept>x</kept></p>", std::nullopt},
      {"kept element dropped", "<p>a<!-- c -->b</p>", "<p>xy</p>", std::nullopt},
      {"source text kept where the reply has none", "<p>a<b>b</b></p>", "<p><b>B</b></p>",
       "<p>a<b>B</b></p>"},
      {"reply text taken where the source has none", "<p><b>b</b></p>", "<p>X<b>B</b>Y</p>",
       "<p>X<b>B</b>Y</p>"},
      {"escapes stay escaped", "<p>Salt &amp; pepper</p>", "<p>Sel &amp; poivre &lt;3</p>",
       "<p>Sel &amp; poivre &lt;3</p>"},
      {"attribute values escaped", R"(<a title="&quot;a&quot; &amp; &lt;b&gt; ]]&gt;">x</a>)",
       "<a>y</a>", R"(<a title="&quot;a&quot; &amp; &lt;b&gt; ]]&gt;">y</a>)"},
      {"referenced CR and ]]> in text stay escaped", "<p>a</p>", "<p>b&#13;c ]]&gt;</p>",
       "<p>b&#13;c ]]&gt;</p>"},
      {"prefixed names as written", R"(<p xml:lang="en"><o:p>x</o:p></p>)", "<p><o:p>y</o:p></p>",
       R"(<p xml:lang="en"><o:p>y</o:p></p>)"},
      {"declared prefix compared by namespace", R"(<v:a xmlns:v="urn:v" k="1">x</v:a>)",
       R"(<v:a xmlns:v="urn:v">y</v:a>)", R"(<v:a xmlns:v="urn:v" k="1">y</v:a>)"},
      {"CR in the source comes back as LF", "<p>a</p>\r\n<p>b</p>", "<p>c</p>\n<p>d</p>",
       "<p>c</p>\n<p>d</p>"},
      {"both empty", "", "", ""},
      // Structure differences.
      {"renamed element", "<p><b>x</b></p>", "<p><i>x</i></p>", std::nullopt},
      {"dropped element", "<p><b>x</b> y</p>", "<p>x y</p>", std::nullopt},
      {"added element", "<p>x y</p>", "<p><b>x</b> y</p>", std::nullopt},
      {"reordered elements", "<p><b>x</b><i>y</i></p>", "<p><i>y</i><b>x</b></p>", std::nullopt},
      {"reply ends early", "<p>x</p><p>y</p>", "<p>x</p>", std::nullopt},
      {"reply longer", "<p>x</p>", "<p>x</p><p>y</p>", std::nullopt},
      {"comment in the reply against source text", "a", "<!--c-->", std::nullopt},
      {"broken reply", "<p>x</p>", "<p>x", std::nullopt},
      {"broken source", "<p>a & b</p>", "<p>a b</p>", std::nullopt},
      {"unprefixed name against a bound prefix", R"(<v:a xmlns:v="urn:v">x</v:a>)", "<a>y</a>",
       std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> got = RebuildFromResponse(c.source, c.translated);
    EXPECT_EQ(got, c.want) << c.name;
    // Tests whether there is a result, not whether it has text, so the empty result is checked as
    // well.
    if (got) {
      // Guards the table too: a wanted text that is itself malformed would pass the comparison
      // above but fails here.
      EXPECT_TRUE(isValidXHTML(*got)) << c.name << ": " << *got;
    }
  }
}

// Runs from the raw reply to the finished field in one call: the wrapper rules of SplitWrapped
// apply first, then the structure rules of RebuildFromResponse. A breach of either gives the same
// empty result, so the caller cannot tell which one it was.
TEST(ResolveResponse, CutsTheFieldOutOfTheReply) {
  // The replies below spell this name out, so changing it here means changing them as well. The
  // case of the missing wrapper differs from it only in its last word.
  constexpr const char* kTag = "translation_of_product_name";
  struct Case {
    const char* name;
    const char* source;
    const char* reply;
    // The wanted "" for the empty field is a present, empty string and not a refusal.
    std::optional<std::string> want;
  } cases[] = {
      {"line feeds around", "<p>a</p>",
       "\n<translation_of_product_name><p>b</p></translation_of_product_name>\n", "<p>b</p>"},
      {"text around is refused", "<p>a</p>",
       "junk <translation_of_product_name><p>b</p></translation_of_product_name> more",
       std::nullopt},
      {"a repeated wrapper is refused", "x",
       "<translation_of_product_name>one</translation_of_product_name>"
       "<translation_of_product_name>two</translation_of_product_name>",
       std::nullopt},
      {"empty field kept empty", "",
       "\n<translation_of_product_name></translation_of_product_name>\n", ""},
      {"trailing source comment restored", "<p>a</p><!-- c -->",
       "<translation_of_product_name><p>b</p><kept></kept></translation_of_product_name>",
       "<p>b</p><!-- c -->"},
      {"wrapper missing", "x", "<translation_of_product_title>y</translation_of_product_title>",
       std::nullopt},
      {"part not well-formed", "<p>a</p>",
       "<translation_of_product_name><p>b</translation_of_product_name>", std::nullopt},
      {"structure differs", "<p>a</p>",
       "<translation_of_product_name><div>b</div></translation_of_product_name>", std::nullopt},
  };
  // The source comes before the reply. Both are plain texts, so the compiler would not notice if
  // they were swapped.
  for (const auto& c : cases) EXPECT_EQ(resolveResponse(c.source, c.reply, kTag), c.want) << c.name;
}

// Text and several elements may stand side by side at the top level, without the single root an
// XML document needs. &nbsp; is accepted although XML itself predefines only amp, lt, gt, quot and
// apos.
TEST(IsValidXHTML, TheSaveCheck) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"", true},
      {"<p>a<br/>b</p>", true},
      {"<p>a<br>b</p>", false},
      {"<p>a&nbsp;b</p>", true},
      {"<p>a & b</p>", false},
      {"text <b>and</b> more <i>top</i>-level", true},
  };
  // A plain yes or no; unlike AllowList::Check it does not say what is wrong.
  for (const auto& c : cases) EXPECT_EQ(isValidXHTML(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace productDescriptionService
