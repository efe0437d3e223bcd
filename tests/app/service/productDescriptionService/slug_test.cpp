// The address slug of a new language row, made from its name.

#include "app/service/productDescriptionService/slug.hpp"

#include <gtest/gtest.h>

#include <string>

namespace productDescriptionService {
namespace {

struct SlugCase {
  const char* name;
  std::string in;
  std::string out;
};

TEST(SlugOf, LowerCaseAsciiWordsJoinedByOneHyphen) {
  const SlugCase cases[] = {
      {"plain words", "Blue Teapot 350 ml", "blue-teapot-350-ml"},
      {"accents", "Crème brûlée à la façon Ñandú", "creme-brulee-a-la-facon-nandu"},
      {"Polish letters", "Zażółć gęślą jaźń ŁÓDŹ", "zazolc-gesla-jazn-lodz"},
      {"German and ligatures", "Straße Æble Œuvre", "strasse-aeble-oeuvre"},
      {"symbols separate words", "Men's T-shirt (L) & cap: 50% off!", "men-s-t-shirt-l-cap-50-off"},
      {"repeated separators as one", "a -- b__c   d", "a-b-c-d"},
      {"no hyphen at either end", "  -Tea- ", "tea"},
      {"multiplication sign separates", "2×3", "2-3"},
      {"characters without ASCII letters separate", "Чай green 茶 tea", "green-tea"},
      {"nothing to keep", "!!! —", ""},
      {"empty", "", ""},
      {"malformed UTF-8 separates", "ab\xC3(cd\xFF", "ab-cd"},
  };
  for (const SlugCase& c : cases) EXPECT_EQ(SlugOf(c.in), c.out) << c.name;
}

TEST(SlugOf, TheSameNameGivesTheSameSlugAndALongOneIsCutToTheColumn) {
  // Slugs are not made unique: two products of one name share theirs (the address has the id).
  EXPECT_EQ(SlugOf("Teapot"), SlugOf("TEAPOT"));
  const std::string long_name = std::string(100, 'a') + " " + std::string(100, 'b');
  const std::string slug = SlugOf(long_name);
  EXPECT_EQ(slug.size(), kSlugMax);
  EXPECT_EQ(slug, std::string(100, 'a') + "-" + std::string(27, 'b'));
  // A cut that would end on the hyphen drops it.
  EXPECT_EQ(SlugOf(std::string(127, 'a') + " b"), std::string(127, 'a'));
}

}  // namespace
}  // namespace productDescriptionService
