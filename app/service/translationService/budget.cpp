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
const errors::Error ErrAccountBudget =
    errors::New("the account's characters of machine translation for this hour are spent");

int BudgetWait(const errors::Error& err) { return std::max(1, err.Code()); }

namespace {

// The counted minute and day start anew when the clock has left them. MariaDB assigns left to
// right, each counter before the column that says which minute or day it counts.
constexpr std::string_view kAdd =
    "UPDATE `norvo_translation_budget` SET "
    "`day_chars` = IF(`day` = CURDATE(), `day_chars`, 0) + ?, `day` = CURDATE(), "
    "`minute_chars` = IF(`minute` = UNIX_TIMESTAMP() DIV 60, `minute_chars`, 0) + ?, "
    "`minute` = UNIX_TIMESTAMP() DIV 60 "
    "WHERE `id` = 1";

constexpr std::string_view kWithinDay =
    " AND (? = 0 OR IF(`day` = CURDATE(), `day_chars`, 0) + ? <= ?)";
constexpr std::string_view kWithinMinute =
    " AND (? = 0 OR IF(`minute` = UNIX_TIMESTAMP() DIV 60, `minute_chars`, 0) = 0"
    " OR IF(`minute` = UNIX_TIMESTAMP() DIV 60, `minute_chars`, 0) + ? <= ?)";

// The account's hour, as the minute above: an hour that holds nothing admits one send of any size.
constexpr std::string_view kAccountRow =
    "INSERT IGNORE INTO `norvo_translation_account_budget` (`account_id`) VALUES (?)";
constexpr std::string_view kAccountAdd =
    "UPDATE `norvo_translation_account_budget` SET "
    "`hour_chars` = IF(`hour` = UNIX_TIMESTAMP() DIV 3600, `hour_chars`, 0) + ?, "
    "`hour` = UNIX_TIMESTAMP() DIV 3600 "
    "WHERE `account_id` = ? AND (IF(`hour` = UNIX_TIMESTAMP() DIV 3600, `hour_chars`, 0) = 0"
    " OR IF(`hour` = UNIX_TIMESTAMP() DIV 3600, `hour_chars`, 0) + ? <= ?)";

// Above INT64_MAX the cast would turn negative and lower the counters instead of raising them, so
// the value is capped.
int64_t Signed(uint64_t n) { return static_cast<int64_t>(std::min<uint64_t>(n, INT64_MAX)); }

int Seconds(int64_t left, int64_t most) {
  return static_cast<int>(std::clamp<int64_t>(left, 1, most));
}

}  // namespace

errors::Status Budget::Reserve(uint64_t characters, BudgetMode mode, uint64_t accountID) const {
  if (characters == 0) return {};  // nothing to count, and an UPDATE that changes nothing
  const int64_t n = Signed(characters);
  const int64_t day = Signed(per_day_);
  std::vector<sql::Value> args{n, n, day, n, day};
  std::string shared(kAdd);
  shared += kWithinDay;
  // The single translation's user waits for it: the minute only counts.
  if (mode == BudgetMode::Job) {
    shared += kWithinMinute;
    const int64_t minute = Signed(per_minute_);
    args.insert(args.end(), {minute, n, minute});
  }
  Outcome outcome = Outcome::kReserved;
  if (mode == BudgetMode::Single && accountID != 0 && per_account_hour_ > 0) {
    auto done = ReserveWithAccount(shared, args, n, accountID);
    if (!done) return errors::Fail(db::DatabaseError(done.error()));
    outcome = *done;
  } else {
    auto done = db_.Exec(shared, args);
    if (!done) return errors::Fail(db::DatabaseError(done.error()));
    if (done->rows_affected != 1) outcome = Outcome::kSharedRefused;
  }
  if (outcome == Outcome::kReserved) return {};
  errors::Error refusal = Refusal(characters, mode, outcome);
  Counters::Get().Refused(refusal);
  return errors::Fail(std::move(refusal));
}

errors::Result<Budget::Outcome> Budget::ReserveWithAccount(const std::string& shared,
                                                           const std::vector<sql::Value>& args,
                                                           int64_t characters,
                                                           uint64_t accountID) const {
  // The account's row, empty, on its own: inside the transaction the duplicate's shared lock
  // would deadlock two reservations of one account that both go on to update it.
  if (auto row = db_.Exec(kAccountRow, {accountID}); !row) return errors::Fail(row.error());
  // Both budgets or neither: a refusal rolls the transaction back, so nothing stays reserved.
  // Run again from its start when the database refuses it as a conflict.
  const int64_t hour = Signed(per_account_hour_);
  Outcome outcome = Outcome::kReserved;
  auto done = db_.Transact([&](sql::Tx& tx) -> errors::Status {
    outcome = Outcome::kReserved;
    auto account = tx.Exec(kAccountAdd, {characters, accountID, characters, hour});
    if (!account) return errors::Fail(account.error());
    if (account->rows_affected != 1) {
      outcome = Outcome::kAccountRefused;
      return tx.Rollback();
    }
    auto day = tx.Exec(shared, args);
    if (!day) return errors::Fail(day.error());
    if (day->rows_affected != 1) {
      outcome = Outcome::kSharedRefused;
      return tx.Rollback();
    }
    return {};
  });
  if (!done) return errors::Fail(done.error());
  return outcome;
}

errors::Result<Budget::Figures> Budget::Read() const {
  auto row = db_.QueryRow(
      "SELECT IF(`day` = CURDATE(), `day_chars`, 0), 60 - UNIX_TIMESTAMP() MOD 60, "
      "TIMESTAMPDIFF(SECOND, NOW(), CURDATE() + INTERVAL 1 DAY), "
      "3600 - UNIX_TIMESTAMP() MOD 3600 FROM `norvo_translation_budget` WHERE `id` = 1");
  if (!row) return errors::Fail(db::DatabaseError(row.error()));
  return Figures{.day_chars = static_cast<uint64_t>(std::max<int64_t>((*row)[0].Int64(), 0)),
                 .minute_left = (*row)[1].Int64(),
                 .day_left = (*row)[2].Int64(),
                 .hour_left = (*row)[3].Int64()};
}

errors::Result<uint64_t> Budget::Today() const {
  auto figures = Read();
  if (!figures) return errors::Fail(figures.error());
  return figures->day_chars;
}

// Which budget refused, and until when: read only to say so, the UPDATEs above have decided.
errors::Error Budget::Refusal(uint64_t characters, BudgetMode mode, Outcome outcome) const {
  auto figures = Read();
  if (!figures) return figures.error();
  if (outcome == Outcome::kAccountRefused) {
    return errors::Error(ErrAccountBudget.What(), ErrAccountBudget,
                         Seconds(figures->hour_left, 3600));
  }
  // A single translation is held only by the day; so is a job whose day is over.
  if (mode == BudgetMode::Single || (per_day_ > 0 && figures->day_chars + characters > per_day_)) {
    return errors::Error(ErrDailyCap.What(), ErrDailyCap, Seconds(figures->day_left, 86400));
  }
  return errors::Error(ErrMinuteBudget.What(), ErrMinuteBudget, Seconds(figures->minute_left, 60));
}

errors::Status Budget::Release(uint64_t characters, uint64_t accountID) const {
  const int64_t n = Signed(characters);
  auto done = db_.Exec(
      "UPDATE `norvo_translation_budget` SET "
      "`day_chars` = IF(`day` = CURDATE(), GREATEST(`day_chars` - ?, 0), `day_chars`), "
      "`minute_chars` = IF(`minute` = UNIX_TIMESTAMP() DIV 60, GREATEST(`minute_chars` - ?, 0), "
      "`minute_chars`) WHERE `id` = 1",
      {n, n});
  if (!done) return errors::Fail(db::DatabaseError(done.error()));
  if (accountID == 0 || per_account_hour_ == 0) return {};
  auto account = db_.Exec(
      "UPDATE `norvo_translation_account_budget` SET `hour_chars` = "
      "IF(`hour` = UNIX_TIMESTAMP() DIV 3600, GREATEST(`hour_chars` - ?, 0), `hour_chars`) "
      "WHERE `account_id` = ?",
      {n, accountID});
  if (!account) return errors::Fail(db::DatabaseError(account.error()));
  return {};
}

}  // namespace translationService
