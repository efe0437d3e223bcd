#pragma once
// An outgoing HTTP(S) client over libcurl for calls to remote services (OAuth, user information,
// Cloud Translation). The transfer runs on an offload pool (the request's, else the blocking
// pool), so a request coroutine suspends instead of holding its event loop; outside a coroutine
// it blocks the caller.

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/errors/errors.hpp"

namespace async {
class Pool;
}

namespace httpclient {

using Field = std::pair<std::string, std::string>;

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Field> headers;  // sent as given, e.g. {"Content-Type", "application/json"}; a
                               // name or value holding CR or LF fails the request
  std::string body;            // sent for any method when not empty
  std::chrono::milliseconds connect_timeout{5000};
  std::chrono::milliseconds timeout{15000};   // the whole transfer
  size_t max_body = size_t{8} * 1024 * 1024;  // a longer reply fails
  // HTTPS peers are always verified, by default against the system's certificate authorities;
  // a PEM file named here is trusted instead (a private CA, tests).
  std::string ca_file;
  // The pool the transfer runs on; null: async::Blocking(). A kind of call with a pool of its own
  // fills only that pool's threads and queue when its peer stalls.
  async::Pool* pool = nullptr;
};

struct Response {
  long status = 0;
  std::vector<Field> headers;  // names as the server sent them
  std::string body;

  std::string_view Header(std::string_view name) const;  // first match, case-insensitive
};

// libcurl's process-wide set-up; main calls it before threads start (Do also makes sure of it).
void InitLibrary();

// Wrapped by the error of a transfer that ran out of its time limit (connecting or the whole
// transfer), so that callers can tell a slow peer from a refusing one.
extern const errors::Error ErrTimedOut;
// Wrapped by the error of a transfer that failed on the network for another reason (no
// connection, a broken one, a name that does not resolve, a refused TLS peer).
extern const errors::Error ErrNetwork;

// Any reply with a status is a Response; a failure to connect, a time-out, a refused TLS peer, a
// reply over max_body or a full offload queue is an error whose text says which.
errors::Result<Response> Do(const Request& request);

// application/x-www-form-urlencoded, in the given order.
std::string FormEncode(const std::vector<Field>& fields);
// Percent-encodes everything but unreserved characters (RFC 3986), as query values need.
std::string Escape(std::string_view text);

}  // namespace httpclient
