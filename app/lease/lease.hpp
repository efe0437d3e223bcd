#pragma once
// A named lease in norvo_leases: background work that must run on one instance at a time takes
// it, renews it while it works, and releases it when done; a holder that dies loses it when it
// expires. Each decision is one guarded UPDATE whose expiry the database computes, taken exactly
// when it changed the row, so it holds on a Galera cluster, where GET_LOCK is refused and row
// locks (SELECT ... FOR UPDATE) hold only on the local node.
//
//   lease::Lease sweep("token-sweep");
//   if (auto held = sweep.Acquire(pool, std::chrono::seconds(30)); held && *held) {
//     ... work, calling sweep.Renew(pool, ttl) before the ttl runs out; stop when it is false ...
//     (void)sweep.Release(pool);
//   }

#include <chrono>
#include <string>
#include <string_view>

#include "lib/errors/errors.hpp"
#include "lib/sql/sql.hpp"

namespace lease {

// Creates norvo_leases when it is missing. The table upgrades call it before anything else
// (they run under a lease themselves); nothing else needs to.
errors::Status EnsureTable(sql::Querier& db);

// This process's holder name: host name, process id and a random part, fixed for its life.
const std::string& ThisProcess();

class Lease {
 public:
  // `name`: at most 64 characters, fixed in the code. `holder`: at most 128.
  explicit Lease(std::string name, std::string holder = ThisProcess())
      : name_(std::move(name)), holder_(std::move(holder)) {}

  // True when this holder has the lease for `ttl` from now: it was free or expired, or this
  // holder already had it (then it is renewed).
  errors::Result<bool> Acquire(sql::Querier& db, std::chrono::seconds ttl) const;
  // True when this holder still had the lease, unexpired, and now has it for `ttl` from now;
  // false when it expired or another holder took it: stop the work then.
  errors::Result<bool> Renew(sql::Querier& db, std::chrono::seconds ttl) const;
  // Frees the lease at once, when this holder has it; otherwise changes nothing.
  errors::Status Release(sql::Querier& db) const;

  const std::string& Name() const noexcept { return name_; }
  const std::string& Holder() const noexcept { return holder_; }

 private:
  std::string name_;
  std::string holder_;
};

}  // namespace lease
