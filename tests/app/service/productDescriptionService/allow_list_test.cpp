// The allow-list of product texts: what it refuses (naming the element or attribute), what it
// accepts, and the file it is built from.

#include "app/service/productDescriptionService/allow_list.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <fstream>
#include <sstream>
#include <string>

#include "app/api/api.hpp"
#include "app/utils/responseErrors/response_errors.hpp"

namespace productDescriptionService {
namespace {

// Returned by reference, so Builtin() has to hand out an object that outlives the call. The checks
// of texts and addresses below all go through this one list, while the last test parses small
// lists of its own.
const AllowList& List() { return AllowList::Builtin(); }

// Each refused text must give both the right kind of error and the name that caused it, because an
// author can only mend a text when told which element or attribute to take out.
TEST(AllowList, RefusesActiveContentNamingIt) {
  namespace re = responseErrors;
  // The raw strings use the delimiter t because many texts contain a closing parenthesis followed
  // by a quote, as in alert(1)", which would end a plain raw string early.
  struct Case {
    const char* text;
    // A reference to the shared error object, so errors::Is below compares with that object itself
    // and not with a copy held in the table.
    const errors::Error& want;
    // Spelled as in the text, not in lower case: ONCLICK and HREF are matched without regard to
    // case but reported as written. For declarations it is the opening characters, such as <!--.
    const char* name;
  } cases[] = {
      {"<p>a<script>alert(1)</script></p>", re::ErrElementNotAllowed, "script"},
      {"<SCRIPT>alert(1)</SCRIPT>", re::ErrElementNotAllowed, "SCRIPT"},
      {"<style>p{}</style>", re::ErrElementNotAllowed, "style"},
      {R"t(<iframe src="https://x.test/"></iframe>)t", re::ErrElementNotAllowed, "iframe"},
      {"<object></object>", re::ErrElementNotAllowed, "object"},
      {"<embed/>", re::ErrElementNotAllowed, "embed"},
      {"<form><input/></form>", re::ErrElementNotAllowed, "form"},
      {"<math></math>", re::ErrElementNotAllowed, "math"},
      {R"t(<meta http-equiv="refresh" content="0"/>)t", re::ErrElementNotAllowed, "meta"},
      {R"t(<base href="https://x.test/"/>)t", re::ErrElementNotAllowed, "base"},
      {R"t(<link rel="stylesheet" href="a.css"/>)t", re::ErrElementNotAllowed, "link"},
      {"<frame/>", re::ErrElementNotAllowed, "frame"},
      {"<applet></applet>", re::ErrElementNotAllowed, "applet"},
      {R"t(<svg xmlns:xlink="http://www.w3.org/1999/xlink"><a xlink:href="javascript:alert(1)">x</a></svg>)t",
       re::ErrElementNotAllowed, "svg"},
      {R"t(<p ONCLICK="alert(1)">x</p>)t", re::ErrAttributeNotAllowed, "ONCLICK"},
      {R"t(<img src="a.png" onerror="alert(1)"/>)t", re::ErrAttributeNotAllowed, "onerror"},
      {R"t(<img src="a.png" srcset="b.png 2x"/>)t", re::ErrAttributeNotAllowed, "srcset"},
      {R"t(<a href="/x" formaction="/y">x</a>)t", re::ErrAttributeNotAllowed, "formaction"},
      {R"t(<div action="/y">x</div>)t", re::ErrAttributeNotAllowed, "action"},
      {R"t(<img src="a.png" poster="b.png"/>)t", re::ErrAttributeNotAllowed, "poster"},
      {R"t(<span data="x">x</span>)t", re::ErrAttributeNotAllowed, "data"},
      {R"t(<a xmlns:x="urn:x" x:href="/">x</a>)t", re::ErrAttributeNotAllowed, "xmlns:x"},
      // Addresses: after references are resolved and control characters and white space removed.
      {R"t(<a href="javascript:alert(1)">x</a>)t", re::ErrAttributeNotAllowed, "href"},
      {R"t(<a href="JaVaScRiPt:alert(1)">x</a>)t", re::ErrAttributeNotAllowed, "href"},
      {R"t(<a HREF="javascript:alert(1)">x</a>)t", re::ErrAttributeNotAllowed, "HREF"},
      {R"t(<img SRC="javascript:alert(1)"/>)t", re::ErrAttributeNotAllowed, "SRC"},
      {R"t(<a href="java&#x09;script:alert(1)">x</a>)t", re::ErrAttributeNotAllowed, "href"},
      {R"t(<a href="&#106;&#97;vascript:alert(1)">x</a>)t", re::ErrAttributeNotAllowed, "href"},
      {R"t(<a href="&#x20; javascript:alert(1)">x</a>)t", re::ErrAttributeNotAllowed, "href"},
      {"<a href=\"java\nscript:alert(1)\">x</a>", re::ErrAttributeNotAllowed, "href"},
      {R"t(<img src="data:image/svg+xml,&lt;svg onload=alert(1)&gt;"/>)t",
       re::ErrAttributeNotAllowed, "src"},
      {R"t(<blockquote cite="vbscript:x">q</blockquote>)t", re::ErrAttributeNotAllowed, "cite"},
      // Declarations that an HTML reader ends sooner than an XML reader, letting mark-up out.
      {"<p><![CDATA[><script>alert(1)</script>]]></p>", re::ErrElementNotAllowed, "<![CDATA["},
      {"<!--><img src=x onerror=alert(1)>-->", re::ErrElementNotAllowed, "<!--"},
      {"<!---><img src=x onerror=alert(1)>-->", re::ErrElementNotAllowed, "<!--"},
      {"<?x ><img src=x onerror=alert(1)>?>", re::ErrElementNotAllowed, "<?x"},
      {"<!DOCTYPE x [<!-- ><img src=x onerror=alert(1)> -->]>", re::ErrElementNotAllowed, "<!"},
  };
  for (const auto& c : cases) {
    auto checked = List().Check(c.text);
    // ASSERT and not EXPECT, because the two lines below read the error, which is there only when
    // the text was refused.
    ASSERT_FALSE(checked) << c.text;
    EXPECT_TRUE(errors::Is(checked.error(), c.want)) << c.text << ": " << checked.error().What();
    // Exactly one name is expected, so the first offender ends the check. In the svg case that is
    // the outer svg, not the xlink:href inside it, and <form><input/></form> reports form.
    EXPECT_EQ(checked.error().Args(), std::vector<std::string>{c.name}) << c.text;
  }
  // The same pass checks that the text is well-formed.
  auto broken = List().Check("<p>a<br>b</p>");
  // The br is never closed, so </p> arrives while br is still open. The error is the one for
  // malformed text and not a refused element, since br itself is accepted as <br/> in the next
  // test.
  ASSERT_FALSE(broken);
  EXPECT_TRUE(errors::Is(broken.error(), responseErrors::ErrInvalidXHTML));
}

// The counterpart of the refusals: a list made stricter by mistake fails here. Comments,
// processing instructions and directives pass as long as an HTML reader ends them where an XML
// reader does.
TEST(AllowList, AcceptsWhatProductTextsUse) {
  const char* texts[] = {
      "",
      "plain text &amp; more",
      R"t(<h2 class="title">Mug</h2><p style="color:red">A <strong>mug</strong>,<br/><em>new</em></p>)t",
      R"t(<table border="1"><caption>Sizes</caption><thead><tr><th scope="col">Size</th></tr></thead>)t"
      R"t(<tbody><tr><td colspan="2">350 ml</td></tr></tbody></table>)t",
      R"t(<a href="https://shop.test/mug?a=1&amp;b=2" target="_blank" rel="noopener">buy</a>)t",
      R"t(<a href="mailto:shop@shop.test">mail</a> <a href="/relative/path">here</a> <a href="#top">up</a>)t",
      R"t(<a href="//cdn.shop.test/x">protocol-relative</a>)t",
      R"t(<img src="/img/mug.jpg" alt="A mug" width="200" height="100"/>)t",
      R"t(<img src="HTTPS://cdn.shop.test/a.png" alt=""/>)t",
      R"t(<ul><li>one</li></ul><ol start="2"><li>two</li></ol><div class="x"><span class="y">z</span></div>)t",
      "<p>Turn the knob <!-- clockwise -->to set the grind.</p><?php echo 1?><!DOCTYPE p>",
      R"t(<p lang="pl" xml:lang="pl" dir="ltr">Tak</p>)t",
  };
  for (const char* text : texts) {
    auto checked = List().Check(text);
    // The streamed part runs only when the expectation fails, so error() is not called on an
    // accepted text.
    EXPECT_TRUE(checked) << text << ": " << checked.error().What();
  }
}

TEST(AllowList, RelativeAddressesAndSchemes) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"", true},           {"a.png", true},         {"/a/b:c", true},
      {"?q=a:b", true},     {"#x:y", true},          {"./javascript:x", true},
      {"1abc:x", true},     {"http://a", true},      {"HtTpS://a", true},
      {"mailto:a@b", true}, {"javascript:x", false}, {" \tjavascript:x", false},
      {"data:x", false},    {"ftp://a", false},      {":x", true},
      {"page:1", false},  // a letter run before the colon is a scheme
  };
  for (const auto& c : cases) EXPECT_EQ(List().AllowedURL(c.url), c.allowed) << c.url;
}

// The built-in list is the repository's file, which the front end reads as well.
TEST(AllowList, BuiltFromTheSharedFile) {
  // Read at run time from the source tree, so the build must define NORVO_SOURCE_DIR and the tree
  // must be present where the test runs.
  std::ifstream in(std::string(NORVO_SOURCE_DIR) + "/policy/product-text-allow-list.json");
  std::stringstream file;
  // Copies the stream buffer unformatted, which keeps white space and line feeds for the
  // comparison below.
  file << in.rdbuf();
  // A comparison byte for byte: even one changed space or final line feed in either copy fails, so
  // the file and the text compiled into the program have to change together.
  EXPECT_EQ(file.str(), api::productTextAllowList);
  const auto doc = boost::json::parse(file.str()).as_object();
  for (const char* key : {"elements", "global_attributes", "url_attributes", "url_schemes"}) {
    EXPECT_TRUE(doc.contains(key)) << key;
  }
  // Valid JSON is not enough, since a list with elements but without the other three keys is
  // refused. Both failures come back as a false result; an exception would fail the test.
  EXPECT_FALSE(AllowList::Parse(R"t({"elements": []})t"));
  EXPECT_FALSE(AllowList::Parse("not json"));
}

}  // namespace
}  // namespace productDescriptionService
