/*
 * Checks the HTML entity tables by themselves, then through lookup, then through the tokenizer.
 * The joined list of all three sets drives both the uniqueness check and the round trip, so an
 * entity added to a set is covered by both without a new case. Expected characters come from
 * numeric references rather than from a second table.
 */
#include "lib/xhtml/entities.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lib/xhtml/xhtml.hpp"
#include "tests/lib/xhtml/stream.hpp"

namespace {

std::vector<xhtml::Entity> AllHtml() {
  std::vector<xhtml::Entity> all;
  for (auto set :
       {xhtml::HtmlLatin1Entities(), xhtml::HtmlSymbolEntities(), xhtml::HtmlSpecialEntities()})
    all.insert(all.end(), set.begin(), set.end());
  return all;
}

TEST(XhtmlEntities, Html401HasItsThreeSetsOf252DistinctNames) {
  EXPECT_EQ(xhtml::HtmlLatin1Entities().size(), 96u);
  EXPECT_EQ(xhtml::HtmlSymbolEntities().size(), 124u);
  EXPECT_EQ(xhtml::HtmlSpecialEntities().size(), 32u);
  // The sets hold 96 + 124 + 32 = 252 entries, so 252 distinct names and codes mean that nothing
  // repeats within or across them.
  const auto all = AllHtml();
  std::set<std::string_view> names;
  std::set<char32_t> codes;
  for (const auto& e : all) {
    names.insert(e.name);
    codes.insert(e.code);
  }
  EXPECT_EQ(names.size(), 252u);
  EXPECT_EQ(codes.size(), 252u);  // no two names for one character
  // Latin-1 covers U+00A0 to U+00FF in order.
  char32_t code = 0xA0;
  // Starting at 0xA0, the 96th entry has to be 0xA0 + 95 = 0xFF.
  for (const auto& e : xhtml::HtmlLatin1Entities()) EXPECT_EQ(e.code, code++) << e.name;
}

TEST(XhtmlEntities, LookupKnowsXmlAndHtmlNamesExactly) {
  const std::pair<std::string_view, char32_t> known[] = {
      {"amp", '&'},        {"lt", '<'},        {"gt", '>'},        {"quot", '"'},
      {"apos", '\''},      {"nbsp", 0xA0},     {"yuml", 0xFF},     {"Yuml", 0x178},
      {"fnof", 0x192},     {"Omega", 0x3A9},   {"sigmaf", 0x3C2},  {"thetasym", 0x3D1},
      {"upsih", 0x3D2},    {"piv", 0x3D6},     {"image", 0x2111},  {"weierp", 0x2118},
      {"alefsym", 0x2135}, {"crarr", 0x21B5},  {"lowast", 0x2217}, {"there4", 0x2234},
      {"sdot", 0x22C5},    {"lang", 0x2329},   {"rang", 0x232A},   {"loz", 0x25CA},
      {"diams", 0x2666},   {"circ", 0x2C6},    {"tilde", 0x2DC},   {"zwnj", 0x200C},
      {"rlm", 0x200F},     {"permil", 0x2030}, {"rsaquo", 0x203A}, {"euro", 0x20AC},
  };
  for (auto [name, code] : known) EXPECT_EQ(xhtml::LookupEntity(name), code) << name;
  // Near misses: wrong case, a semicolon left on, nothing at all, a name cut short and a name with
  // something added.
  for (std::string_view name : {"AMP", "Nbsp", "apos;", "", "nbs", "nbspx", "hellip2", "ap"})
    EXPECT_FALSE(xhtml::LookupEntity(name).has_value()) << name;
}

TEST(XhtmlEntities, EveryHtmlNameResolvesInTextAndValues) {
  for (const auto& e : AllHtml()) {
    const std::string ref = "&" + std::string(e.name) + ";";
    xhtml::Tokenizer tokenizer(ref);
    xhtml::Token token;
    ASSERT_TRUE(tokenizer.Next(token).value_or(false)) << ref;
    const std::string both = "<a v=\"" + ref + "\">" + ref + "</a>";
    auto stream = xhtml_test::Stream(both);
    // Start tag, one text token, end tag.
    ASSERT_EQ(stream.size(), 3u) << ref;
    EXPECT_EQ(stream[0], "<a v=\"" + token.text + "\">") << ref;
    EXPECT_EQ(stream[1], "T:" + token.text) << ref;
    // The text is the character's UTF-8, checked against a numeric reference of the same code.
    auto numeric = xhtml_test::Stream("&#" + std::to_string(e.code) + ";");
    EXPECT_EQ(numeric, (std::vector<std::string>{"T:" + token.text})) << ref;
  }
}

}  // namespace
