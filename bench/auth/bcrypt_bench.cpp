// Prints "cpu_threads=N hash_ms=X": the CPU pool's threads as the service sizes them, and the
// median time of one bcrypt check at cost 10 on one core (what each sign-in costs).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "lib/async/async.hpp"
#include "lib/bcrypt/bcrypt.hpp"

int main() {
  const auto hash = bcrypt::Hash("Password123", 10);
  if (!hash) return 1;
  std::vector<double> ms;
  for (int i = 0; i < 15; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!bcrypt::Check("Password123", *hash)) return 1;
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("cpu_threads=%u hash_ms=%.2f\n", async::Cpu().Threads(), ms[ms.size() / 2]);
  return 0;
}
