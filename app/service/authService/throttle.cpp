#include "app/service/authService/throttle.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/db/db.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/async/async.hpp"
#include "lib/metrics/metrics.hpp"

namespace authService {
namespace {

using throttle::Block;
using throttle::Clear;
using throttle::Hit;
using throttle::Key;

// How many client addresses an account's list keeps (the most recent sign-ins).
constexpr int kKnownClients = 10;
// Longer than any stored address: it can match no account, and needs no folding.
constexpr size_t kLongestAddress = 1020;

// Equal under the account table's collation exactly when the weights are equal; that collation
// pads with blanks, so trailing ones are dropped first.
constexpr std::string_view kAddressWeight =
    "SELECT HEX(WEIGHT_STRING(TRIM(TRAILING ' ' FROM CONVERT(? USING utf8mb4)) COLLATE "
    "utf8mb4_unicode_ci))";

std::string ClientFailuresKey(std::string_view group) { return Key("client-failures", group); }

// Ceiling seconds from now to the latest end among the blocks, at least one.
std::chrono::seconds RetryAfter(const std::vector<Block>& blocks, sql::Time now) {
  sql::Time last = now;
  for (const Block& b : blocks) last = std::max(last, b.until);
  return std::max(std::chrono::seconds(1), std::chrono::ceil<std::chrono::seconds>(last - now));
}

// The counters among `keys` that are blocked now.
errors::Result<std::vector<Block>> BlockedNow(const db::Database& db,
                                              std::span<const std::string> keys, sql::Time now) {
  auto blocks = throttle::Blocks(db, keys, now);
  if (!blocks) return errors::Fail(db::DatabaseError(blocks.error()));
  return blocks;
}

}  // namespace

errors::Error Throttled(std::chrono::seconds retry_after) {
  const int seconds = static_cast<int>(std::min<int64_t>(retry_after.count(), 1 << 30));
  return errors::Error(fmt::format("too many requests, retry after {}s", seconds),
                       responseErrors::ErrTooManyRequests, seconds);
}

bool RefusedGuess(const errors::Error& err) {
  namespace re = responseErrors;
  for (const errors::Error* guess :
       {&re::ErrInvalidCredentials, &re::ErrInvalidToken, &re::ErrTokenExpired,
        &re::ErrSessionEnded, &re::ErrUserNotFound, &re::ErrInvalidResetToken, &re::ErrResetTokenExpired,
        &re::ErrInvalidVerificationToken, &re::ErrVerificationTokenExpired}) {
    if (errors::Is(err, *guess)) return true;
  }
  return false;
}

std::string ClientGroup(std::string_view ip) {
  if (ip.find(':') == std::string_view::npos || ip.size() >= INET6_ADDRSTRLEN) {
    return std::string(ip);
  }
  char text[INET6_ADDRSTRLEN];
  std::memcpy(text, ip.data(), ip.size());
  text[ip.size()] = '\0';
  unsigned char bytes[16];
  if (::inet_pton(AF_INET6, text, bytes) != 1) return std::string(ip);
  std::memset(bytes + 8, 0, 8);
  if (::inet_ntop(AF_INET6, bytes, text, sizeof text) == nullptr) return std::string(ip);
  return std::string(text) + "/64";
}

errors::Error Throttle::Refuse(const std::vector<Block>& blocks, sql::Time now) const {
  static const metrics::Counter refusals = metrics::NewCounter(
      {"throttle_refusals_total", "Requests of the account routes refused with 429"});
  refusals.Inc();
  // Answering a refusal at once would let a blocked client ask as fast as the service answers,
  // starving the hashing of real sign-ins; the wait holds no thread, only the connection.
  if (limits_.RefusalDelay.count() > 0) {
    async::Sleep(std::chrono::duration_cast<std::chrono::milliseconds>(limits_.RefusalDelay));
  }
  return Throttled(RetryAfter(blocks, now));
}

errors::Result<std::string> Throttle::AddressKey(std::string_view email) const {
  if (email.size() > kLongestAddress) return Key("address-raw", email);
  auto row = db_.QueryRow(kAddressWeight, {email});
  if (!row) return errors::Fail(row.error());
  return Key("address", (*row)[0].Text());
}

errors::Result<SignInKeys> Throttle::ForSignIn(std::string_view email,
                                               std::string_view client) const {
  SignInKeys keys;
  if (!SignInOn()) return keys;
  keys.client_group = ClientGroup(client);
  keys.client = ClientFailuresKey(keys.client_group);
  if (PairRule().On() || AddressRule().On()) {
    auto address = AddressKey(email);
    if (!address) return errors::Fail(db::DatabaseError(address.error()));
    keys.address = *address;
    keys.pair = Key("pair", keys.address + "\n" + keys.client_group);
  }
  return keys;
}

bool Throttle::KnownClient(std::string_view email, std::string_view group) const {
  auto row = db_.QueryRow(
      "SELECT 1 FROM `norvo_known_clients` k JOIN `norvo_customers` c ON c.`id` = "
      "k.`customer_id` WHERE c.`email` = ? AND c.`deleted_at` IS NULL AND k.`client` = ? LIMIT 1",
      {email, group});
  return row.has_value();
}

errors::Status Throttle::AdmitSignIn(const SignInKeys& keys, std::string_view email) const {
  if (!SignInOn()) return {};
  struct Counter {
    const std::string& key;
    Rule rule;
  };
  std::vector<Counter> counters;
  if (PairRule().On()) counters.push_back({keys.pair, PairRule()});
  if (AddressRule().On()) counters.push_back({keys.address, AddressRule()});
  if (ClientFailureRule().On()) counters.push_back({keys.client, ClientFailureRule()});
  std::vector<std::string> watched;
  watched.reserve(counters.size());
  for (const Counter& c : counters) watched.push_back(c.key);
  const sql::Time now = sql::Now();
  auto blocks = BlockedNow(db_, watched, now);
  if (!blocks) return errors::Fail(blocks.error());
  // The owner's own addresses pass the block of the address: an attack spread over many
  // addresses must not lock the owner out.
  std::optional<bool> known;
  auto is_known = [&] {
    if (!known) known = KnownClient(email, keys.client_group);
    return *known;
  };
  std::erase_if(*blocks, [&](const Block& b) { return b.key == keys.address && is_known(); });
  if (!blocks->empty()) return errors::Fail(Refuse(*blocks, now));
  // Each attempt counts as a failure before its password is checked (a right one takes it back),
  // so that requests sent at once cannot all get their guess in before the first is counted.
  std::vector<Block> over;
  for (const Counter& c : counters) {
    auto count = Hit(db_, c.key, c.rule, now);
    if (!count) return errors::Fail(db::DatabaseError(count.error()));
    if (*count <= c.rule.limit || (c.key == keys.address && is_known())) continue;
    over.push_back(
        {c.key, now + std::chrono::duration_cast<std::chrono::microseconds>(c.rule.block)});
  }
  if (!over.empty()) return errors::Fail(Refuse(over, now));
  return {};
}

void Throttle::PasswordMatched(const SignInKeys& keys) const {
  if (!SignInOn()) return;
  const sql::Time now = sql::Now();
  // Best effort: a failed write must not turn a right password into something else.
  if (PairRule().On()) (void)Clear(db_, keys.pair);
  if (AddressRule().On()) (void)Unhit(db_, keys.address, AddressRule(), now);
  if (ClientFailureRule().On()) (void)Unhit(db_, keys.client, ClientFailureRule(), now);
}

void Throttle::SignedIn(const SignInKeys& keys, uint64_t customer_id) const {
  if (!AddressRule().On()) return;
  (void)db_.Exec(
      "INSERT INTO `norvo_known_clients` (`customer_id`, `client`, `last_seen`) VALUES (?, ?, ?) "
      "ON DUPLICATE KEY UPDATE `last_seen` = VALUES(`last_seen`)",
      {customer_id, keys.client_group, sql::Now()});
  // Keeps the most recent few; the inner derived table lets the statement read the table it
  // deletes from.
  (void)db_.Exec(
      "DELETE FROM `norvo_known_clients` WHERE `customer_id` = ? AND `last_seen` < (SELECT "
      "`last_seen` FROM (SELECT `last_seen` FROM `norvo_known_clients` WHERE `customer_id` = ? "
      "ORDER BY `last_seen` DESC LIMIT 1 OFFSET ?) AS `kept`)",
      {customer_id, customer_id, int64_t{kKnownClients - 1}});
}

void Throttle::ClearAddress(std::string_view email) const {
  if (!AddressRule().On()) return;
  if (auto key = AddressKey(email)) (void)Clear(db_, *key);
}

errors::Status Throttle::AdmitClient(std::string_view client) const {
  if (!ClientFailureRule().On()) return {};
  const sql::Time now = sql::Now();
  const std::string key = ClientFailuresKey(ClientGroup(client));
  auto blocks = BlockedNow(db_, std::span(&key, 1), now);
  if (!blocks) return errors::Fail(blocks.error());
  if (blocks->empty()) return {};
  return errors::Fail(Refuse(*blocks, now));
}

void Throttle::ClientFailed(std::string_view client) const {
  if (!ClientFailureRule().On()) return;
  (void)Hit(db_, ClientFailuresKey(ClientGroup(client)), ClientFailureRule(), sql::Now());
}

errors::Status Throttle::CountRequest(std::string_view client) const {
  return CountClient("client-requests", ClientRequestRule(), client);
}

errors::Status Throttle::RefreshFailed(std::string_view client) const {
  return CountClient("refresh-failures", RefreshFailureRule(), client);
}

errors::Status Throttle::CountGoogleCallback(std::string_view client) const {
  return CountClient("google-callbacks", GoogleCallbackRule(), client);
}

errors::Status Throttle::CountClient(std::string_view kind, const Rule& rule,
                                     std::string_view client) const {
  if (!rule.On()) return {};
  const sql::Time now = sql::Now();
  const std::string key = Key(kind, ClientGroup(client));
  // A count that was not made admits nothing: the caller answers 503, the same for every address.
  auto blocks = BlockedNow(db_, std::span(&key, 1), now);
  if (!blocks) return errors::Fail(responseErrors::Unavailable(db::DatabaseError(blocks.error())));
  if (!blocks->empty()) return errors::Fail(Refuse(*blocks, now));
  auto hit = Hit(db_, key, rule, now);
  if (!hit) return errors::Fail(responseErrors::Unavailable(db::DatabaseError(hit.error())));
  // Requests sent at once all passed the read above; those past the limit are refused too.
  if (*hit > rule.limit) {
    const auto block = std::chrono::duration_cast<std::chrono::microseconds>(rule.block);
    return errors::Fail(Refuse({{key, now + block}}, now));
  }
  return {};
}

}  // namespace authService
