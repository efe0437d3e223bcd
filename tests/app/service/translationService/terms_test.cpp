// Terms kept out of the machine's reach: where they are matched in a cleaned text, and how a
// reply gets them back.

#include "app/service/translationService/terms.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace translationService {
namespace {

constexpr std::string_view K = kKeptTermElement;

// n placeholders back to back, with nothing between them, so Kept(3) stands for three separate
// terms.
std::string Kept(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += K;
  return s;
}

TEST(ProtectTerms, MatchingRules) {
  // "Acme" is listed before "Acme Pro", so the "longest first" case can't pass by merely trying
  // terms in list order. The last two have a translation unlike their source, which shows that the
  // translation is what gets restored. The term with a bare & has to be found in mark-up that
  // spells it &amp;.
  const std::vector<Term> terms{{"Acme", "Acme"},
                                {"Acme Pro", "Acme Pro"},
                                {"H&M", "H&M"},
                                {"Zürich", "Zurych"},
                                {"colour", "kolor"}};
  struct Case {
    const char* name;
    std::string in;
    std::string sent;
    // One entry for each placeholder in `sent`, in text order and already escaped for mark-up;
    // empty when the text goes out unchanged.
    std::vector<std::string> restore;
  };
  const Case cases[] = {
      {"whole word", "<p>Acme rocks</p>", "<p>" + Kept(1) + " rocks</p>", {"Acme"}},
      {"not inside a word", "<p>Acmeish Acme2 xAcme</p>", "<p>Acmeish Acme2 xAcme</p>", {}},
      {"case as written", "<p>ACME acme</p>", "<p>ACME acme</p>", {}},
      {"longest first", "<p>Acme Pro and Acme</p>",
       "<p>" + Kept(1) + " and " + Kept(1) + "</p>", {"Acme Pro", "Acme"}},
      {"fixed translation, escaped, non-ASCII boundaries", "<p>Zürich’s colour</p>",
       "<p>" + Kept(1) + "’s " + Kept(1) + "</p>", {"Zurych", "kolor"}},
      {"escaped term", "<p>H&amp;M.</p>", "<p>" + Kept(1) + ".</p>", {"H&amp;M"}},
      {"not in an attribute", R"(<img alt="Acme"></img>)", R"(<img alt="Acme"></img>)", {}},
      {"not across tags", "<p>Acme <b>Pro</b></p>", "<p>" + Kept(1) + " <b>Pro</b></p>", {"Acme"}},
      {"next to a tag", "<b>Acme</b>", "<b>" + Kept(1) + "</b>", {"Acme"}},
      {"a text naming the element is sent as it is", "<p>Acme kept-term</p>",
       "<p>Acme kept-term</p>", {}},
  };
  for (const Case& c : cases) {
    ProtectedText got = ProtectTerms(c.in, terms);
    EXPECT_EQ(got.sent, c.sent) << c.name;
    EXPECT_EQ(got.restore, c.restore) << c.name;
  }
}

TEST(RestoreTerms, PutsTextsBackInOrderAndRefusesChangedElements) {
  const std::vector<std::string> restore{"Acme", "kolor"};
  EXPECT_EQ(RestoreTerms("<p>" + Kept(1) + " ROCKS " + Kept(1) + "</p>", restore),
            "<p>Acme ROCKS kolor</p>");
  EXPECT_EQ(RestoreTerms("<p><kept-term/> x <kept-term /></p>", restore), "<p>Acme x kolor</p>");
  // Two texts wait to be put back, so one or three elements can't be paired with them. The last
  // two replies do hold two elements, so a count alone would let them through: there the element
  // itself was altered.
  const std::string refused[] = {
      "<p>" + Kept(1) + " rocks</p>",  // one dropped
      "<p>" + Kept(3) + "</p>",        // one added
      "<p><kept-term>x</kept-term>" + Kept(1) + "</p>",  // filled
      "<p><KEPT-TERM></KEPT-TERM>" + Kept(1) + "</p>",   // renamed
  };
  // A refused reply gives nullopt as a whole, never a text with only some terms restored.
  for (const std::string& r : refused) EXPECT_EQ(RestoreTerms(r, restore), std::nullopt) << r;
  // With nothing to restore, a text without the element comes back unchanged.
  EXPECT_EQ(RestoreTerms("<p>as is</p>", {}), "<p>as is</p>");
}

}  // namespace
}  // namespace translationService
