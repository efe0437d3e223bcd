// Another instance, for the tests that race two processes over one database:
//   contender lease DB NAME HOLDER TTL   takes the lease, trying every 20 ms; prints "refused"
//                                        after its first refusal and "acquired" when it has it
//   contender once DB NAME HOLDER        one attempt: prints "acquired" or "refused"
//   contender upgrade DB HOLDER          runs the table upgrades: prints the outcome
// With NORVO_CONTENDER_GO set, it first waits until that file exists, so that two contenders
// start their work together. Exits 0, or 1 with the error on standard error.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/lease/lease.hpp"
#include "app/upgrade/upgrade.hpp"
#include "tests/support/testdb/testdb.hpp"

namespace {

using namespace std::chrono_literals;

int Fail(const std::string& what) {
  std::cerr << what << std::endl;
  return 1;
}

void Say(const char* word) { std::cout << word << std::endl; }

void AwaitGo() {
  const char* go = std::getenv("NORVO_CONTENDER_GO");
  if (go == nullptr) return;
  while (!std::filesystem::exists(go)) std::this_thread::sleep_for(1ms);
}

int Lease(sql::Pool& db, const std::vector<std::string>& a, bool once) {
  const lease::Lease lease(a[3], a[4]);
  const auto ttl = std::chrono::seconds(once ? 60 : std::stoi(a[5]));
  bool refused = false;
  for (auto deadline = std::chrono::steady_clock::now() + 60s;
       std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
    auto held = lease.Acquire(db, ttl);
    if (!held) return Fail(held.error().What());
    if (*held) {
      Say("acquired");
      return 0;
    }
    if (!refused) Say("refused");
    refused = true;
    if (once) return 0;
  }
  return Fail("never acquired");
}

int Upgrade(sql::Pool& db, const std::string& holder) {
  upgrade::Options options;
  options.holder = holder;
  options.poll = 20ms;
  auto done = upgrade::Run(db, options);
  if (!done) return Fail(done.error().What());
  Say(*done == upgrade::Outcome::kUpgraded ? "upgraded"
      : *done == upgrade::Outcome::kWaited ? "waited"
                                           : "current");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> a(argv, argv + argc);
  if (a.size() < 4) return Fail("usage: contender lease|once|upgrade DB ...");
  sql::Options options = testdb::ServerFromEnv();
  options.database = a[2];
  auto pool = sql::Pool::Open(options);
  if (!pool) return Fail(pool.error().What());
  AwaitGo();
  if (a[1] == "lease" && a.size() == 6) return Lease(**pool, a, false);
  if (a[1] == "once" && a.size() == 5) return Lease(**pool, a, true);
  if (a[1] == "upgrade") return Upgrade(**pool, a[3]);
  return Fail("unknown command " + a[1]);
}
