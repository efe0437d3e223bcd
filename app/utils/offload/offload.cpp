/*
 * Creates each pool on first use from shares that FromSettings derives and Configure stores.
 */
#include "app/utils/offload/offload.hpp"

namespace offload {
namespace {

Shares& Configured() {
  static Shares shares;
  return shares;
}

// With a fallback of 8, a setting of 0 or -1 gives 8 and 16 gives 16. The sign is tested before
// the cast, which would turn a negative number into a huge unsigned one.
template <class T>
T Positive(int64_t value, T fallback) {
  return value > 0 ? static_cast<T>(value) : fallback;
}

}  // namespace

Shares FromSettings(const config::ServerConfig& server) {
  Shares s;
  s.google.threads = Positive(server.GoogleThreads, s.google.threads);
  s.google.queue_limit = Positive(server.GoogleQueueLimit, s.google.queue_limit);
  s.translation.threads = Positive(server.TranslateThreads, s.translation.threads);
  s.translation.queue_limit = Positive(server.TranslateQueueLimit, s.translation.queue_limit);
  return s;
}

void Configure(Shares shares) { Configured() = shares; }

async::Pool& GoogleSignIn() {
  // Built once, so a later Configure no longer changes this pool.
  static async::Pool pool("google sign-in", Configured().google.threads,
                          Configured().google.queue_limit);
  return pool;
}

async::Pool& Translation() {
  static async::Pool pool("translation", Configured().translation.threads,
                          Configured().translation.queue_limit);
  return pool;
}

}  // namespace offload
