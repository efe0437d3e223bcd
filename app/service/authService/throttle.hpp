#pragma once
// Limits on guessing at the account endpoints. Counters live in norvo_auth_throttle, shared by
// every instance: each is a fixed window that starts with its first hit, and reaching the limit
// inside the window blocks its subject until a time stored in the row. Every hit is one upsert;
// a block is read by comparing that time with now, so an expired window needs no write to read.
// Subjects are stored only as SHA-256 keys, never as addresses.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/config.hpp"
#include "app/service/authService/throttle_counters.hpp"
#include "lib/errors/errors.hpp"
#include "lib/sql/sql.hpp"

namespace authService {

// What a sign-in is counted under: the pair of submitted and client address, the submitted
// address alone, and the client address (IPv6 grouped by /64).
struct SignInKeys {
  std::string pair;
  std::string address;
  std::string client;
  std::string client_group;  // as stored in the list of an account's known clients
};

class Throttle {
 public:
  Throttle(db::Database db, config::ThrottleConfig limits) : db_(std::move(db)), limits_(limits) {}

  // --- sign-in ---
  // The keys of a sign-in; the submitted address is compared as the account table compares it
  // (case and accents folded, trailing blanks ignored), so every spelling that finds an account
  // shares its counters, whether or not an account has the address.
  errors::Result<SignInKeys> ForSignIn(std::string_view email, std::string_view client) const;
  // A throttled error (429 with its Retry-After) while the pair, the client or the address is
  // blocked; the address block spares client addresses the account has signed in from before.
  // An admitted attempt is counted on all three at once, as a failure until PasswordMatched.
  errors::Status AdmitSignIn(const SignInKeys& keys, std::string_view email) const;
  // The password was right: clears the pair's count and takes the attempt back.
  void PasswordMatched(const SignInKeys& keys) const;
  // Remembers the client address among the account's known ones.
  void SignedIn(const SignInKeys& keys, uint64_t customer_id) const;
  // Lifts the block of the submitted address (a completed password reset).
  void ClearAddress(std::string_view email) const;

  // --- every other guarded route, per client address ---
  // Password reset and registration completion: refused while the client's failures are over
  // their limit; ClientFailed counts one.
  errors::Status AdmitClient(std::string_view client) const;
  void ClientFailed(std::string_view client) const;
  // A refresh whose token was refused: counted on a counter of its own, and refused while that
  // one is blocked. Only refused tokens ask, so a valid one is never held back.
  errors::Status RefreshFailed(std::string_view client) const;
  // Registration and reset e-mails: refused while blocked, otherwise counted.
  errors::Status CountRequest(std::string_view client) const;
  // Google sign-in callbacks, counted apart: refused while blocked, otherwise counted.
  errors::Status CountGoogleCallback(std::string_view client) const;

 private:
  using Rule = throttle::Rule;
  Rule PairRule() const { return {limits_.PairLimit, limits_.PairWindow, limits_.PairBlock}; }
  Rule AddressRule() const {
    return {limits_.AddressLimit, limits_.AddressWindow, limits_.AddressBlock};
  }
  Rule ClientFailureRule() const {
    return {limits_.ClientFailureLimit, limits_.ClientWindow, limits_.ClientBlock};
  }
  Rule RefreshFailureRule() const {
    return {limits_.RefreshFailureLimit, limits_.ClientWindow, limits_.ClientBlock};
  }
  Rule GoogleCallbackRule() const {
    return {limits_.GoogleCallbackLimit, limits_.ClientWindow, limits_.ClientBlock};
  }
  // One hit of the client's counter of that kind, refused while it is blocked.
  errors::Status CountClient(std::string_view kind, const Rule& rule,
                             std::string_view client) const;
  Rule ClientRequestRule() const {
    return {limits_.ClientRequestLimit, limits_.ClientWindow, limits_.ClientBlock};
  }
  bool SignInOn() const {
    return limits_.PairLimit > 0 || limits_.AddressLimit > 0 || limits_.ClientFailureLimit > 0;
  }
  errors::Result<std::string> AddressKey(std::string_view email) const;
  // The refusal of blocked counters, after the configured delay.
  errors::Error Refuse(const std::vector<throttle::Block>& blocks, sql::Time now) const;
  bool KnownClient(std::string_view email, std::string_view group) const;

  db::Database db_;
  config::ThrottleConfig limits_;
};

// The grouping of client addresses: IPv4 addresses stand alone, IPv6 ones by their /64 (one
// household or one server's range). Text that is no address stands for itself.
std::string ClientGroup(std::string_view ip);

// Whether a refusal is what a guessed token or password gets (unknown or expired tokens), as
// opposed to a refusal of a request that knew its secret.
bool RefusedGuess(const errors::Error& err);

// The error of a refused request: ErrTooManyRequests, carrying the seconds to wait as its code.
errors::Error Throttled(std::chrono::seconds retry_after);

}  // namespace authService
