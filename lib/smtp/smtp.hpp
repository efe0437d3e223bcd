#pragma once
// SMTP client: delivers one message to one recipient over a new connection, with EHLO (HELO
// fallback), STARTTLS when offered, AUTH PLAIN and DATA transparency.

#include <chrono>
#include <string>
#include <string_view>

#include "lib/errors/errors.hpp"

namespace smtp {

// Credentials for the PLAIN mechanism and the host they are meant for: they are only sent to
// that host, and only under TLS unless the host is the local machine.
struct PlainAuth {
  std::string identity;  // authorisation identity; usually empty
  std::string username;
  std::string password;
  std::string host;
};

struct Options {
  // PEM file of the certificate authorities to trust; empty means the system's trust store.
  std::string ca_file;
  std::chrono::milliseconds connect_timeout = std::chrono::seconds(10);
  std::chrono::milliseconds reply_timeout = std::chrono::seconds(30);
  // The name the client gives itself in EHLO and HELO.
  std::string local_name = "localhost";
};

// Sends msg (header block and body) from `from` to `to` through the server at addr
// ("host:port", an IPv6 host possibly in brackets). Refused commands fail with the server's reply;
// a recipient that is not a plain address (IsPlainAddress) fails before anything is sent.
errors::Status SendMail(std::string_view addr, const PlainAuth& auth, std::string_view from,
                        std::string_view to, std::string_view msg, const Options& options = {});

// The longest address an envelope path carries (RFC 5321's 256 less the angle brackets).
inline constexpr size_t kMaxAddressLength = 254;

// True for a plain "local@domain": one '@' with something on either side, at most
// kMaxAddressLength bytes, and no blank, control character, NUL, '<' or '>', so that the address
// can stand between the angle brackets of MAIL FROM and RCPT TO and in a header unchanged.
bool IsPlainAddress(std::string_view address) noexcept;

// True for the names of the local machine: "localhost", "127.0.0.1" and "::1".
bool IsLocalHost(std::string_view host) noexcept;

}  // namespace smtp
