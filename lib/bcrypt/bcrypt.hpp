#pragma once
// bcrypt password hashes over libxcrypt. CPU-heavy by design: callers run these on a CPU pool.

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/errors/errors.hpp"

namespace bcrypt {

inline constexpr size_t kMaxPasswordBytes = 72;

// A new "$2a$" hash at the given cost. Refuses a password longer than 72 bytes or holding a NUL
// byte: bcrypt would silently ignore what follows, so two different passwords would match.
errors::Result<std::string> Hash(std::string_view password, int cost);

// True when the password matches a "$2a$", "$2b$" or "$2y$" hash; false for a mismatch, a
// password bcrypt cannot take whole (see Hash) and a hash that is not a valid bcrypt hash.
bool Check(std::string_view password, std::string_view hash);

// How many hashes Check has computed in this process: sign-in promises one per attempt, whatever
// the account, and its tests count them rather than time them.
uint64_t ChecksRun();

}  // namespace bcrypt
