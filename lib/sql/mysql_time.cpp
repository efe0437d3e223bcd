/*
 * Converts between Time and MYSQL_TIME by splitting off the fraction, passing whole seconds
 * through lib/tz as a std::tm, and shifting its fields: tm counts years from 1900 and months from
 * 0.
 */
#include "lib/sql/mysql_time.hpp"

#include <ctime>

#include "lib/tz/tz.hpp"

namespace sql {

MYSQL_TIME ToMysqlTime(Time t) {
  // Rounds down, not towards zero, so the fraction stays non-negative before the epoch: -250 ms
  // becomes -1 s plus 750 ms.
  auto seconds = std::chrono::floor<std::chrono::seconds>(t);
  std::time_t whole = seconds.time_since_epoch().count();
  const std::tm local = tz::Local(whole);
  MYSQL_TIME out{};
  out.year = static_cast<unsigned>(local.tm_year + 1900);
  out.month = static_cast<unsigned>(local.tm_mon + 1);
  out.day = static_cast<unsigned>(local.tm_mday);
  out.hour = static_cast<unsigned>(local.tm_hour);
  out.minute = static_cast<unsigned>(local.tm_min);
  out.second = static_cast<unsigned>(local.tm_sec);
  out.second_part = static_cast<unsigned long>((t - seconds).count());
  out.time_type = MYSQL_TIMESTAMP_DATETIME;
  return out;
}

Time FromMysqlTime(const MYSQL_TIME& t) {
  // Only the date fields are tested; a time of day beside a zero date is dropped.
  if (t.year == 0 && t.month == 0 && t.day == 0) return Time{};
  std::tm local{};
  local.tm_year = static_cast<int>(t.year) - 1900;
  local.tm_mon = static_cast<int>(t.month) - 1;
  local.tm_mday = static_cast<int>(t.day);
  local.tm_hour = static_cast<int>(t.hour);
  local.tm_min = static_cast<int>(t.minute);
  local.tm_sec = static_cast<int>(t.second);
  const std::time_t whole = tz::FromLocal(local);
  return Time{std::chrono::seconds(whole)} + std::chrono::microseconds(t.second_part);
}

}  // namespace sql
