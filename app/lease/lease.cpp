/*
 * Keeps each named lease as one row that guarded UPDATEs pass between holders, the count of
 * changed rows being the answer. Acquire makes sure the row exists before it tries to take it;
 * Renew and Release match name and holder, so they touch only the caller's own lease. Expiry is
 * set and compared with the database's clock, so differing instance clocks do not matter.
 */
#include "app/lease/lease.hpp"

#include <unistd.h>

#include <array>

#include "lib/crypto/crypto.hpp"

namespace lease {
namespace {

// Binary collation: holder names compare exactly.
constexpr std::string_view kTable =
    "CREATE TABLE IF NOT EXISTS `norvo_leases` ("
    "`name` VARCHAR(64) NOT NULL, "
    "`holder` VARCHAR(128) NOT NULL DEFAULT '', "
    "`expires_at` DATETIME(6) NOT NULL, "
    "PRIMARY KEY (`name`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin";

// A lease row is made once, expired, so that every later decision is an UPDATE of it.
constexpr std::string_view kCreateRow =
    "INSERT INTO `norvo_leases` (`name`, `holder`, `expires_at`) "
    "VALUES (?, '', NOW(6) - INTERVAL 1 SECOND) ON DUPLICATE KEY UPDATE `name` = `name`";
// A lease taken at 12:00:00 for 30 seconds opens to other holders only after 12:00:30; its own
// holder may take it again at any time.
constexpr std::string_view kAcquire =
    "UPDATE `norvo_leases` SET `holder` = ?, `expires_at` = NOW(6) + INTERVAL ? SECOND "
    "WHERE `name` = ? AND (`expires_at` < NOW(6) OR `holder` = ?)";
// An expired lease is not revived here, even while the row still names this holder.
constexpr std::string_view kRenew =
    "UPDATE `norvo_leases` SET `expires_at` = NOW(6) + INTERVAL ? SECOND "
    "WHERE `name` = ? AND `holder` = ? AND `expires_at` >= NOW(6)";
// The expiry goes into the past because kAcquire compares with a strict `<`.
constexpr std::string_view kRelease =
    "UPDATE `norvo_leases` SET `holder` = '', `expires_at` = NOW(6) - INTERVAL 1 SECOND "
    "WHERE `name` = ? AND `holder` = ?";

// The random part tells apart processes that get the same host name and process id, as can happen
// after a restart.
std::string MakeHolder() {
  std::array<char, 64> host{};
  // The last byte stays zero, so a truncated host name still ends.
  if (::gethostname(host.data(), host.size() - 1) != 0) host[0] = '\0';
  auto random = crypto::RandomHex(4);
  return std::string(host.data()) + ":" + std::to_string(::getpid()) + ":" +
         (random ? *random : std::string("0"));
}

}  // namespace

errors::Status EnsureTable(sql::Querier& db) {
  if (auto made = db.Exec(kTable); !made) return errors::Fail(made.error());
  return {};
}

const std::string& ThisProcess() {
  static const std::string holder = MakeHolder();
  return holder;
}

errors::Result<bool> Lease::Acquire(sql::Querier& db, std::chrono::seconds ttl) const {
  if (auto made = db.Exec(kCreateRow, {name_}); !made) return errors::Fail(made.error());
  auto taken = db.Exec(kAcquire, {holder_, static_cast<int64_t>(ttl.count()), name_, holder_});
  if (!taken) return errors::Fail(taken.error());
  // `name` is the primary key, so the count is 0 or 1.
  return taken->rows_affected == 1;
}

errors::Result<bool> Lease::Renew(sql::Querier& db, std::chrono::seconds ttl) const {
  auto renewed = db.Exec(kRenew, {static_cast<int64_t>(ttl.count()), name_, holder_});
  if (!renewed) return errors::Fail(renewed.error());
  return renewed->rows_affected == 1;
}

errors::Status Lease::Release(sql::Querier& db) const {
  if (auto freed = db.Exec(kRelease, {name_, holder_}); !freed) return errors::Fail(freed.error());
  return {};
}

}  // namespace lease
