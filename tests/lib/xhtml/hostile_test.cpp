// Hostile input: deep nesting, megabytes, reference tricks, broken bytes, cut-off constructs.
// None may crash, hang, read past the input or grow memory beyond linear (see memory_test.cpp).

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "lib/xhtml/xhtml.hpp"

namespace {

using namespace std::literals;

std::string Repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

struct Outcome {
  size_t tokens = 0;
  bool ok = false;
  xhtml::SyntaxError error{0, {}};
  xhtml::Token last;
};

Outcome Tokenize(std::string_view in) {
  Outcome o;
  xhtml::Tokenizer tokenizer(in);
  for (;;) {
    auto more = tokenizer.Next(o.last);
    if (!more) {
      o.error = more.error();
      return o;
    }
    if (!*more) {
      o.ok = true;
      return o;
    }
    ++o.tokens;
  }
}

// The bytes in a heap block of exactly their size, so that AddressSanitizer sees any read past
// the end.
Outcome TokenizeExact(std::string_view in) {
  auto block = std::make_unique<char[]>(in.size());
  std::copy(in.begin(), in.end(), block.get());
  return Tokenize(std::string_view(block.get(), in.size()));
}

TEST(XhtmlHostile, DeepNestingDoesNotRecurse) {
  constexpr size_t kDepth = 1'000'000;
  const std::string in = Repeat("<a>", kDepth) + "x" + Repeat("</a>", kDepth);
  const auto o = Tokenize(in);
  EXPECT_TRUE(o.ok) << o.error.message;
  EXPECT_EQ(o.tokens, 2 * kDepth + 1);

  const auto unclosed = Tokenize(Repeat("<a>", kDepth));
  EXPECT_FALSE(unclosed.ok);
  EXPECT_EQ(unclosed.error.offset, 3 * kDepth);
  EXPECT_EQ(unclosed.error.message, "element <a> is not closed");
}

TEST(XhtmlHostile, DeepNamespaceDeclarationsStayInScope) {
  constexpr size_t kDepth = 200'000;
  // Every level rebinds p and u while x stays unbound: lookups must not walk the scope chain.
  const std::string in =
      Repeat("<p:a xmlns:p=\"u\" xmlns:u=\"p\"><x:b>", kDepth) + Repeat("</x:b></p:a>", kDepth);
  xhtml::Tokenizer tokenizer(in);
  xhtml::Token token;
  size_t starts = 0;
  while (tokenizer.Next(token).value()) {
    if (token.kind != xhtml::Kind::kStartElement) continue;
    ++starts;
    ASSERT_EQ(token.name.space, token.name.prefix == "p" ? "u" : "x");
  }
  EXPECT_EQ(starts, 2 * kDepth);
}

TEST(XhtmlHostile, MegabytesInOneToken) {
  constexpr size_t kSize = 8 << 20;
  const std::string text = Repeat("ab&amp;\r\n", kSize / 9);
  auto o = Tokenize(text);
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.tokens, 1u);
  EXPECT_EQ(o.last.text, Repeat("ab&\n", kSize / 9));

  o = Tokenize("<p title=\"" + std::string(kSize, 'v') + "\"/>");
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.tokens, 2u);

  const auto comment = Tokenize("<!--" + std::string(kSize, '-') + "-->");
  EXPECT_FALSE(comment.ok);
  EXPECT_EQ(comment.error.offset, 4u);
}

TEST(XhtmlHostile, UnterminatedConstructsEndAtTheInputsEnd) {
  const std::string filler(4 << 20, 'x');
  for (std::string_view open : {"<!--", "<![CDATA[", "<?pi ", "<!DOCTYPE ", "<a b=\"", "<a ",
                                "<!DOCTYPE [ <!-- ", "<!DOCTYPE \"", "<a>", "<a"}) {
    const std::string in = std::string(open) + filler;
    const auto o = Tokenize(in);
    EXPECT_FALSE(o.ok) << open;
    EXPECT_EQ(o.error.offset, in.size()) << open << " " << o.error.message;
  }
}

TEST(XhtmlHostile, ReferenceTricksAreNotExpanded) {
  // Entities declared in a document type are never used: the first use is an unknown entity.
  std::string laughs = "<!DOCTYPE lolz [<!ENTITY lol \"lol\">";
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY lol" + std::to_string(i) + " \"" +
              Repeat("&lol" + (i == 1 ? "" : std::to_string(i - 1)) + ";", 10) + "\">";
  }
  laughs += "]><lolz>&lol9;</lolz>";
  auto o = Tokenize(laughs);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.error.offset, laughs.find("&lol9;"));
  EXPECT_EQ(o.error.message, "unknown entity &lol9;");

  // A megabyte-long name or digit string is read once and refused, with a short message.
  const std::string long_name = "&" + std::string(1 << 20, 'a') + ";";
  o = Tokenize(long_name);
  EXPECT_EQ(o.error.offset, 0u);
  EXPECT_LT(o.error.message.size(), 80u);
  o = Tokenize("&#" + std::string(1 << 20, '9') + ";");
  EXPECT_EQ(o.error.offset, 0u);
  o = Tokenize("&#x" + std::string(1 << 20, 'f'));
  EXPECT_EQ(o.error.message, "malformed character reference");
}

const std::string_view kSample =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<!DOCTYPE html [<!ENTITY x \"<y>\"><!-- ' -->]>"
    "<div xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:m=\"urn:m\" class='c'>"
    "<p xml:lang=\"pl\">Zażółć &amp; &#x263A; &#9731; &nbsp;<br/><m:x m:y=\"1\"/></p>"
    "<![CDATA[ <raw> ]]><!-- note --><?pi data?>"
    "<img src=\"a.png\" alt=\"&quot;A&quot;\r\n\"/>tail\r</div>";

TEST(XhtmlHostile, EveryCutOfAValidFragmentIsRefusedWithinIt) {
  ASSERT_TRUE(TokenizeExact(kSample).ok);
  // Past the prolog the sample is one element: every cut there leaves something open.
  const size_t element = kSample.find("<div");
  for (size_t len = 1; len < kSample.size(); ++len) {
    const auto o = TokenizeExact(kSample.substr(0, len));
    if (len <= element && o.ok) continue;  // cut between prolog items
    EXPECT_FALSE(o.ok) << len;
    EXPECT_LE(o.error.offset, len) << len;
  }
}

TEST(XhtmlHostile, MutatedBytesNeverCrash) {
  std::mt19937 rng(12);
  const std::string_view alphabet = "<>/&;#x'\"=![]-?: \r\n\x00\x80\xc3\xff"sv;
  size_t accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string in(kSample);
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = rng() % in.size();
      switch (rng() % 3) {
        case 0: in[at] = alphabet[rng() % alphabet.size()]; break;
        case 1: in.erase(at, 1 + rng() % 8); break;
        default: in.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
      }
      if (in.empty()) in = "<";
    }
    const auto o = TokenizeExact(in);
    if (o.ok) {
      ++accepted;
    } else {
      ASSERT_LE(o.error.offset, in.size());
      ASSERT_FALSE(o.error.message.empty());
    }
  }
  // Some edits keep the fragment well formed (a changed letter in text), most do not.
  EXPECT_GT(accepted, 0u);
  EXPECT_LT(accepted, 20000u);
}

}  // namespace
