#pragma once
// The offload pools of the service's outgoing calls, one per kind of peer, so that a peer that
// stalls (or a flood of calls to it) fills only its own kind's threads and queue and the other
// kinds go on at once. The git reader of the version information keeps async::Blocking(), which
// nothing else of the service uses; the e-mail senders have threads of their own.

#include <cstddef>

#include "app/config/config.hpp"
#include "lib/async/async.hpp"

namespace offload {

struct Share {
  unsigned threads;
  size_t queue_limit;
};

struct Shares {
  Share google{8, 256};       // Google sign-in: the code exchange and the user information
  Share translation{8, 256};  // Cloud Translation and its service-account token exchanges
};

// The shares the settings ask for; an unset (zero or negative) value keeps the default above.
Shares FromSettings(const config::ServerConfig& server);

// Call before the first use of the pools (main thread, at start-up).
void Configure(Shares shares);

async::Pool& GoogleSignIn();
async::Pool& Translation();

}  // namespace offload
