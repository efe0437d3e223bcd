#include "lib/tz/tz.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tz {
namespace {

// Years outside this range go to the C library as they are.
constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2200;
constexpr std::int64_t kDay = 86400;
// Zones change their offset at most a few times a year; sampling every six hours finds each
// change, then a search finds its second.
constexpr std::int64_t kStep = std::int64_t{6} * 3600;

struct Span {
  std::int64_t from;  // the first UTC second with this offset
  long offset;        // seconds east of UTC
  int dst;
  std::string zone;
};

// The spans from a day before the year's first UTC second to a day after its last, so that every
// local time of the year (at most 26 hours from UTC) falls inside.
struct Year {
  std::vector<Span> spans;
};

struct Tables {
  std::mutex mu;
  std::vector<std::unique_ptr<Year>> kept;  // owns every Year, also those a Reload dropped
  std::array<std::atomic<const Year*>, kLastYear - kFirstYear + 1> years{};
};

// Never destroyed: threads still log while the process's statics are torn down at exit.
Tables& State() {
  static auto* tables = new Tables();
  return *tables;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month, day;
};

Civil CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

std::tm FromLibrary(std::int64_t t) {
  const auto whole = static_cast<std::time_t>(t);
  std::tm out{};
  localtime_r(&whole, &out);
  return out;
}

bool SameOffset(const std::tm& a, const std::tm& b) {
  return a.tm_gmtoff == b.tm_gmtoff && a.tm_isdst == b.tm_isdst;
}

Span SpanAt(std::int64_t from, const std::tm& fields) {
  return {from, fields.tm_gmtoff, fields.tm_isdst, fields.tm_zone ? fields.tm_zone : ""};
}

std::unique_ptr<Year> Read(int year) {
  const std::int64_t start = DaysFromCivil(year, 1, 1) * kDay - kDay;
  const std::int64_t end = DaysFromCivil(year + 1, 1, 1) * kDay + kDay;
  auto out = std::make_unique<Year>();
  std::tm current = FromLibrary(start);
  out->spans.push_back(SpanAt(start, current));
  for (std::int64_t at = start; at < end;) {
    const std::int64_t next = std::min(at + kStep, end);
    const std::tm sample = FromLibrary(next);
    if (!SameOffset(sample, current)) {
      std::int64_t lo = at, hi = next;  // the offset changes in (lo, hi]
      while (hi - lo > 1) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        (SameOffset(FromLibrary(mid), current) ? lo : hi) = mid;
      }
      current = FromLibrary(hi);
      out->spans.push_back(SpanAt(hi, current));
    }
    at = next;
  }
  return out;
}

const Year* YearOf(std::int64_t year) {
  if (year < kFirstYear || year > kLastYear) return nullptr;
  Tables& state = State();
  auto& slot = state.years[static_cast<size_t>(year - kFirstYear)];
  if (const Year* y = slot.load(std::memory_order_acquire)) return y;
  std::lock_guard lock(state.mu);
  if (const Year* y = slot.load(std::memory_order_relaxed)) return y;
  state.kept.push_back(Read(static_cast<int>(year)));
  slot.store(state.kept.back().get(), std::memory_order_release);
  return state.kept.back().get();
}

std::int64_t UtcYearOf(std::int64_t t) { return CivilFromDays(FloorDiv(t, kDay)).year; }

std::tm Fields(std::int64_t local, const Span& span) {
  const std::int64_t days = FloorDiv(local, kDay);
  const std::int64_t secs = local - days * kDay;
  const Civil c = CivilFromDays(days);
  std::tm out{};
  out.tm_year = static_cast<int>(c.year - 1900);
  out.tm_mon = static_cast<int>(c.month) - 1;
  out.tm_mday = static_cast<int>(c.day);
  out.tm_hour = static_cast<int>(secs / 3600);
  out.tm_min = static_cast<int>(secs / 60 % 60);
  out.tm_sec = static_cast<int>(secs % 60);
  out.tm_wday = static_cast<int>(days + 4 - FloorDiv(days + 4, 7) * 7);  // 1970-01-01: a Thursday
  out.tm_yday = static_cast<int>(days - DaysFromCivil(c.year, 1, 1));
  out.tm_isdst = span.dst;
  out.tm_gmtoff = span.offset;
  out.tm_zone = span.zone.c_str();
  return out;
}

}  // namespace

std::tm Local(std::time_t t) {
  const Year* year = YearOf(UtcYearOf(t));
  if (year == nullptr) return FromLibrary(t);
  const auto& spans = year->spans;
  auto it = std::upper_bound(spans.begin(), spans.end(), static_cast<std::int64_t>(t),
                             [](std::int64_t v, const Span& s) { return v < s.from; });
  return Fields(static_cast<std::int64_t>(t) + std::prev(it)->offset, *std::prev(it));
}

std::time_t FromLocal(const std::tm& fields) {
  const std::int64_t months = static_cast<std::int64_t>(fields.tm_year) * 12 + fields.tm_mon;
  const std::int64_t y = FloorDiv(months, 12) + 1900;
  const auto m = static_cast<unsigned>(months - FloorDiv(months, 12) * 12 + 1);
  const std::int64_t local = (DaysFromCivil(y, m, 1) + fields.tm_mday - 1) * kDay +
                             std::int64_t{fields.tm_hour} * 3600 +
                             std::int64_t{fields.tm_min} * 60 + fields.tm_sec;
  const Year* year = YearOf(CivilFromDays(FloorDiv(local, kDay)).year);
  if (year == nullptr) {
    std::tm copy = fields;
    copy.tm_isdst = -1;
    return std::mktime(&copy);
  }
  // Before each change at T from offset a to b, local times below T + max(a, b) keep a: in a
  // skipped hour that is the offset before, in a repeated hour the first of the two moments.
  const auto& spans = year->spans;
  size_t i = 0;
  while (i + 1 < spans.size() &&
         local >= spans[i + 1].from + std::max(spans[i].offset, spans[i + 1].offset)) {
    ++i;
  }
  return static_cast<std::time_t>(local - spans[i].offset);
}

void Reload() {
  Tables& state = State();
  std::lock_guard lock(state.mu);
  ::tzset();
  for (auto& slot : state.years) slot.store(nullptr, std::memory_order_release);
}

}  // namespace tz
