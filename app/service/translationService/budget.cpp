/*
 * Keeps the count of characters sent in one database row and lets the database decide whether a
 * send fits. Reserve adds to day and minute in a single UPDATE; under Enforce its WHERE clause
 * holds the limits as well, so a row left alone means a refusal, which Refusal names from a second
 * read and Counters records. Days and minutes come from the database's clock, so instances whose
 * own clocks differ still agree.
 */
#include "app/service/translationService/budget.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/service/translationService/counters.hpp"

namespace translationService {

const errors::Error ErrDailyCap =
    errors::New("the daily character cap of Cloud Translation is reached");
const errors::Error ErrMinuteBudget =
    errors::New("the characters per minute of Cloud Translation are spent");

// Refusal puts the seconds to wait into the error's code; a code below 1 still gives a wait of 1.
int MinuteWait(const errors::Error& err) { return std::max(1, err.Code()); }

namespace {

// The counted minute and day start anew when the clock has left them. MariaDB assigns left to
// right, each counter before the column that says which minute or day it counts.
constexpr std::string_view kAdd =
    "UPDATE `norvo_translation_budget` SET "
    "`day_chars` = IF(`day` = CURDATE(), `day_chars`, 0) + ?, `day` = CURDATE(), "
    "`minute_chars` = IF(`minute` = UNIX_TIMESTAMP() DIV 60, `minute_chars`, 0) + ?, "
    "`minute` = UNIX_TIMESTAMP() DIV 60 "
    "WHERE `id` = 1";

// A limit of 0 switches its own test off. With a minute limit of 1000, a send of 300 passes at 700
// counted and is refused at 701, while one of 5000 passes only at 0 counted.
constexpr std::string_view kWithinBudget =
    " AND (? = 0 OR IF(`day` = CURDATE(), `day_chars`, 0) + ? <= ?)"
    " AND (? = 0 OR IF(`minute` = UNIX_TIMESTAMP() DIV 60, `minute_chars`, 0) = 0"
    " OR IF(`minute` = UNIX_TIMESTAMP() DIV 60, `minute_chars`, 0) + ? <= ?)";

// Above INT64_MAX the cast would turn negative and lower the counters instead of raising them, so
// the value is capped.
int64_t Signed(uint64_t n) { return static_cast<int64_t>(std::min<uint64_t>(n, INT64_MAX)); }

}  // namespace

errors::Status Budget::Reserve(uint64_t characters, BudgetMode mode) const {
  const int64_t n = Signed(characters);
  std::vector<sql::Value> args{n, n};
  std::string statement(kAdd);
  if (mode == BudgetMode::Enforce) {
    statement += kWithinBudget;
    const int64_t day = Signed(per_day_);
    const int64_t minute = Signed(per_minute_);
    // Follows the placeholders: after the two sums come limit, characters, limit for the day, then
    // the same three for the minute.
    args.insert(args.end(), {day, n, day, minute, n, minute});
  }
  auto done = db_.Exec(statement, args);
  if (!done) return errors::Fail(db::DatabaseError(done.error()));
  if (done->rows_affected == 1 || mode == BudgetMode::Count) return {};
  errors::Error refusal = Refusal(characters);
  Counters::Get().Refused(refusal);
  return errors::Fail(std::move(refusal));
}

errors::Result<Budget::Figures> Budget::Read() const {
  // The seconds left run from 60 down to 1: at second 0 of a minute they are 60, at second 45 they
  // are 15.
  auto row = db_.QueryRow(
      "SELECT IF(`day` = CURDATE(), `day_chars`, 0), 60 - UNIX_TIMESTAMP() MOD 60 "
      "FROM `norvo_translation_budget` WHERE `id` = 1");
  if (!row) return errors::Fail(db::DatabaseError(row.error()));
  return Figures{.day_chars = static_cast<uint64_t>(std::max<int64_t>((*row)[0].Int64(), 0)),
                 .minute_left = (*row)[1].Int64()};
}

errors::Result<uint64_t> Budget::Today() const {
  auto figures = Read();
  if (!figures) return errors::Fail(figures.error());
  return figures->day_chars;
}

// Which budget refused: read only to name it, the UPDATE above has decided.
errors::Error Budget::Refusal(uint64_t characters) const {
  auto figures = Read();
  // A failed read is returned in place of the refusal, and Counters::Refused then counts it for
  // neither budget.
  if (!figures) return figures.error();
  // What the daily cap does not explain is put down to the minute, even when the day has changed
  // between the UPDATE and this read.
  if (per_day_ > 0 && figures->day_chars + characters > per_day_) return ErrDailyCap;
  return errors::Error(ErrMinuteBudget.What(), ErrMinuteBudget,
                       static_cast<int>(std::clamp<int64_t>(figures->minute_left, 1, 60)));
}

errors::Status Budget::Release(uint64_t characters) const {
  const int64_t n = Signed(characters);
  // The day and minute columns are not written, so an outdated count stays marked as outdated and
  // the next Reserve starts it anew.
  auto done = db_.Exec(
      "UPDATE `norvo_translation_budget` SET "
      "`day_chars` = IF(`day` = CURDATE(), GREATEST(`day_chars` - ?, 0), `day_chars`), "
      "`minute_chars` = IF(`minute` = UNIX_TIMESTAMP() DIV 60, GREATEST(`minute_chars` - ?, 0), "
      "`minute_chars`) WHERE `id` = 1",
      {n, n});
  if (!done) return errors::Fail(db::DatabaseError(done.error()));
  return {};
}

}  // namespace translationService
