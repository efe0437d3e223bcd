/*
 * Checks how a language and its dates are written as JSON: the date text in several local zones,
 * then the exact members and their order, with null dates omitted.
 */
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>
#include <cstdlib>
#include <ctime>

#include "app/view/datetime.hpp"
#include "app/view/language.hpp"
#include "tests/support/tz/local_zone.hpp"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

using testtz::LocalZone;

TEST(FormatDateTime, LocalOffsetAndTrimmedFraction) {
  const model::DateTime base = sys_days{2025y / 3 / 1} + 14h + 5min + 9s;
  struct Case {
    const char* tz;
    microseconds fraction;
    const char* want;
  };
  // POSIX zone strings count west as positive, so "<+0530>-5:30" is east of UTC and 14:05 becomes
  // 19:35. Trailing zeros of the fraction are dropped but leading ones stay: 120us is .000120,
  // written .00012.
  const Case cases[] = {
      {"UTC0", 0us, "2025-03-01T14:05:09Z"},
      {"UTC0", 500000us, "2025-03-01T14:05:09.5Z"},
      {"UTC0", 1000us, "2025-03-01T14:05:09.001Z"},
      {"UTC0", 123456us, "2025-03-01T14:05:09.123456Z"},
      {"<+0530>-5:30", 120us, "2025-03-01T19:35:09.00012+05:30"},
      {"<-03>3", 0us, "2025-03-01T11:05:09-03:00"},
  };
  for (const Case& c : cases) {
    // Lives for one iteration, so each case formats in its own zone.
    LocalZone zone(c.tz);
    EXPECT_EQ(view::FormatDateTime(base + c.fraction), c.want) << c.tz;
  }
}

TEST(LanguageJSON, MembersInOrderAndNullDatesLeftOut) {
  LocalZone zone("UTC0");
  view::Language lang;
  lang.ID = 7;
  lang.CreatedAt = sys_days{2025y / 1 / 2} + 10h;
  lang.Name = "English";
  lang.ISOCode = "en";
  lang.LangCode = "en-US";
  lang.DateFormat = "m/d/Y";
  lang.DateFormatShort = "m/d";
  lang.Active = true;
  lang.Flag = "gb";
  EXPECT_EQ(boost::json::serialize(view::ToJSON(lang)),
            R"({"id":7,"created_at":"2025-01-02T10:00:00Z","name":"English","iso_code":"en",)"
            R"("lang_code":"en-US","date_format":"m/d/Y","date_format_short":"m/d","rtl":false,)"
            R"("is_default":false,"active":true,"flag":"gb"})");

  // 1500 ms carries into the seconds: 10:00:00 becomes 10:00:01.5.
  lang.UpdatedAt = lang.CreatedAt + 1500ms;
  lang.DeletedAt = lang.CreatedAt + 1h;
  auto list = boost::json::value_from(std::vector<view::Language>{lang});
  const auto& obj = list.as_array().at(0).as_object();
  // The eleven members of the first text plus the two dates now set, which take the places right
  // after created_at.
  ASSERT_EQ(obj.size(), 13u);
  EXPECT_EQ(obj.begin()[2].key(), "updated_at");
  EXPECT_EQ(obj.begin()[2].value(), "2025-01-02T10:00:01.5Z");
  EXPECT_EQ(obj.begin()[3].key(), "deleted_at");
  EXPECT_EQ(obj.begin()[3].value(), "2025-01-02T11:00:00Z");
}

}  // namespace
