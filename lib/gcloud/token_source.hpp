#pragma once
// OAuth 2.0 access tokens for a service account: an RS256-signed JWT assertion exchanged at the
// account's token address (RFC 7523). A token is kept until shortly before it expires. Concurrent
// callers share one exchange: while it runs they wait on async signals, never on a lock held
// across the exchange, so a waiting request coroutine never holds its event loop.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lib/errors/errors.hpp"
#include "lib/gcloud/credentials.hpp"

namespace async {
class Pool;
}

namespace gcloud {

struct TokenOptions {
  std::vector<std::string> scopes;
  std::chrono::seconds assertion_lifetime{3600};
  // A token whose remaining life is shorter than this is exchanged anew.
  std::chrono::seconds refresh_margin{60};
  std::chrono::milliseconds connect_timeout{5000};
  std::chrono::milliseconds timeout{10000};
  async::Pool* pool = nullptr;  // where the exchanges run; see httpclient::Request
};

// The cause of an exchange that the token address refused (400, 401, 403: a key it does not
// accept, an unknown or disabled account): the credentials, not the moment, are at fault.
extern const errors::Error ErrTokenRefused;

class TokenSource {
 public:
  TokenSource(ServiceAccount account, TokenOptions options);
  ~TokenSource();
  TokenSource(const TokenSource&) = delete;
  TokenSource& operator=(const TokenSource&) = delete;

  // A valid access token, from the cache or a new exchange. A failed exchange is not cached.
  errors::Result<std::string> Token();

 private:
  struct Flight;
  struct Fetched {
    std::string token;
    std::chrono::steady_clock::time_point expires;
  };
  errors::Result<Fetched> Exchange() const;

  const ServiceAccount account_;
  const TokenOptions options_;

  std::mutex mu_;  // guards the fields below; never held across the exchange
  std::optional<Fetched> cached_;
  std::shared_ptr<Flight> flight_;  // the exchange in progress, if any
};

}  // namespace gcloud
