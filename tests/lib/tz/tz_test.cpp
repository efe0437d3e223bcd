#include "lib/tz/tz.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/support/tz/local_zone.hpp"

namespace {

using Zone = testtz::LocalZone;

std::tm FromLibrary(std::time_t t) {
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

std::string Text(const std::tm& t) {
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &t);
  return std::string(buf) + " off=" + std::to_string(t.tm_gmtoff) +
         " dst=" + std::to_string(t.tm_isdst) + " wday=" + std::to_string(t.tm_wday) +
         " yday=" + std::to_string(t.tm_yday) + " " + (t.tm_zone ? t.tm_zone : "");
}

std::tm Fields(int y, int mon, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mon - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  t.tm_isdst = -1;
  return t;
}

// Zones with summer time both ways round the year, a half-hour change, odd offsets, a POSIX rule
// and none at all; each compared with the C library every 15 minutes over two years, one of them
// past the zone files' last listed change.
TEST(Tz, LocalAgreesWithTheCLibraryAndFromLocalInvertsIt) {
  for (const char* name :
       {"Europe/Warsaw", "America/New_York", "Australia/Lord_Howe", "Asia/Kathmandu",
        "<+0530>-5:30", "CET-1CEST,M3.5.0,M10.5.0/3", "UTC0", "America/Santiago"}) {
    Zone zone(name);
    for (int year : {2026, 2041}) {
      const std::time_t start = tz::FromLocal(Fields(year, 1, 1, 0, 0, 0));
      for (std::time_t t = start; t < start + 366 * 86400; t += 900) {
        const std::tm mine = tz::Local(t);
        const std::tm want = FromLibrary(t);
        ASSERT_EQ(Text(mine), Text(want)) << name << " at " << t;
        const std::time_t back = tz::FromLocal(mine);
        // Only the second moment of a repeated hour maps to the first one.
        if (back != t) {
          ASSERT_LT(back, t) << name << " at " << t;
          ASSERT_EQ(Text(tz::Local(back)).substr(0, 19), Text(mine).substr(0, 19)) << name;
        }
      }
    }
  }
}

TEST(Tz, SkippedAndRepeatedHoursInWarsaw) {
  Zone zone("Europe/Warsaw");
  struct Case {
    std::tm local;
    std::time_t want;  // UTC seconds
  };
  // 2026-03-29 02:00 CET becomes 03:00 CEST (01:00 UTC); 2026-10-25 03:00 CEST becomes 02:00 CET.
  const Case cases[] = {
      {Fields(2026, 3, 29, 1, 59, 59), 1774745999},  // last second of winter time
      {Fields(2026, 3, 29, 2, 30, 0), 1774747800},   // skipped: counted with the winter offset
      {Fields(2026, 3, 29, 3, 0, 0), 1774746000},    // first second of summer time
      {Fields(2026, 10, 25, 1, 59, 59), 1792886399},
      {Fields(2026, 10, 25, 2, 30, 0), 1792888200},  // repeated: its first moment (summer time)
      {Fields(2026, 10, 25, 3, 0, 0), 1792893600},
      {Fields(2026, 12, 32, 0, 0, 0), 1798758000},  // normalised as mktime does: 2027-01-01
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tz::FromLocal(c.local), c.want) << Text(c.local);
  }
}

TEST(Tz, YearsOutsideTheTableGoToTheCLibrary) {
  Zone zone("Europe/Warsaw");
  for (int year : {1850, 2300}) {
    std::tm fields = Fields(year, 7, 1, 12, 0, 0);
    std::tm copy = fields;
    const std::time_t want = std::mktime(&copy);
    EXPECT_EQ(tz::FromLocal(fields), want) << year;
    EXPECT_EQ(Text(tz::Local(want)), Text(FromLibrary(want))) << year;
  }
}

TEST(Tz, ReloadReadsTheNewZone) {
  const std::time_t t = 1790000000;
  {
    Zone zone("UTC0");
    EXPECT_EQ(tz::Local(t).tm_gmtoff, 0);
  }
  Zone zone("Asia/Kathmandu");
  EXPECT_EQ(tz::Local(t).tm_gmtoff, 5 * 3600 + 45 * 60);
}

}  // namespace
