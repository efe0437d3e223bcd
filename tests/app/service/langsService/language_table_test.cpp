/*
 * Checks an in-memory list of languages that is replaced as a whole, where the ticket handed over
 * with a copy, not its time of arrival, decides which copy stays.
 */
#include "app/service/langsService/language_table.hpp"

#include <gtest/gtest.h>

#include "lib/sql/sql.hpp"

namespace {

view::Language Lang(uint64_t id, std::string iso, bool is_default = false) {
  view::Language l;
  l.ID = id;
  l.ISOCode = std::move(iso);
  l.IsDefault = is_default;
  return l;
}

// Maps an error to 0, so the languages in these tests need non-zero ids.
uint64_t IdOf(const errors::Result<view::Language>& found) { return found ? found->ID : 0; }

TEST(LanguageTable, LookupsTakeTheLowestIdAmongTheMatchesAsTheStatementsDo) {
  langsService::LanguageTable table;
  EXPECT_TRUE(errors::Is(table.Default().error(), sql::ErrRecordNotFound));  // before any load
  table.Replace({Lang(7, "pl", true), Lang(3, "PL"), Lang(5, "en", true)}, table.Ticket());
  // Languages 7 and 5 are both marked default; 5 wins although it is listed last.
  EXPECT_EQ(IdOf(table.Default()), 5u);
  // Case is ignored, so "pl" matches 7 and also "PL" at 3, and the lower id is returned.
  EXPECT_EQ(IdOf(table.ByISOCode("pl")), 3u);
  EXPECT_EQ(IdOf(table.ByISOCode("")), 3u);  // no condition
  EXPECT_EQ(IdOf(table.ById(0)), 3u);        // no condition
  EXPECT_EQ(IdOf(table.ById(7)), 7u);
  EXPECT_EQ(IdOf(table.ById(4)), 0u);
  EXPECT_EQ(IdOf(table.ByISOCode("de")), 0u);
}

TEST(LanguageTable, ACopyReadLaterWinsEvenWhenItArrivesFirst) {
  langsService::LanguageTable table;
  const uint64_t early = table.Ticket();
  const uint64_t late = table.Ticket();
  table.Replace({Lang(2, "pl", true)}, late);
  table.Replace({Lang(1, "en", true)}, early);  // an older read finishing last
  EXPECT_EQ(IdOf(table.Default()), 2u);
  table.Replace({Lang(1, "en", true)}, table.Ticket());
  EXPECT_EQ(IdOf(table.Default()), 1u);
}

}  // namespace
