#pragma once
// SMTP client: delivers one message to one recipient over a new connection, with EHLO (HELO
// fallback), STARTTLS when offered, AUTH PLAIN when a user name is given, and DATA transparency.

#include <chrono>
#include <functional>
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

// The waits default to those of RFC 5321 section 4.5.3.2: a busy server may take minutes, and
// one that answers the end of the message late has usually delivered it.
struct Options {
  // PEM file of the certificate authorities to trust; empty means the system's trust store.
  std::string ca_file;
  std::chrono::milliseconds connect_timeout = std::chrono::seconds(10);
  std::chrono::milliseconds greeting_timeout = std::chrono::minutes(5);
  // Each reply to MAIL and RCPT, and to EHLO, HELO, STARTTLS, AUTH and QUIT; the TLS handshake.
  std::chrono::milliseconds command_timeout = std::chrono::minutes(5);
  std::chrono::milliseconds data_timeout = std::chrono::minutes(2);    // the reply to DATA
  std::chrono::milliseconds block_timeout = std::chrono::minutes(3);   // each block of the message
  std::chrono::milliseconds final_timeout = std::chrono::minutes(10);  // after the final dot
  // The name the client gives itself in EHLO and HELO.
  std::string local_name = "localhost";
};

// The two moments of one delivery that decide whether the message may have gone out; both are
// called on the sending thread, in the middle of the exchange.
struct Watch {
  // Before the end-of-data line is written, once the rest of the message is: false ends the
  // exchange without it, so the server discards the message (the delivery fails with ErrHeldBack).
  std::function<bool()> may_end_data;
  // The server answered the end of the data with 250: the message is delivered, whatever follows.
  std::function<void()> accepted;
};

// The server did not answer the end of the data in time: it may have delivered the message.
extern const errors::Error ErrMaybeDelivered;
// Watch::may_end_data said no.
extern const errors::Error ErrHeldBack;

// Sends msg (header block and body) from `from` to `to` through the server at addr
// ("host:port", an IPv6 host possibly in brackets). Refused commands fail with the server's reply,
// without the addresses it names; a recipient that is not a plain address (IsPlainAddress) fails
// before anything is sent. An empty auth.username sends without logging in. Once the server has
// accepted the message the delivery succeeds, whatever QUIT gets.
errors::Status SendMail(std::string_view addr, const PlainAuth& auth, std::string_view from,
                        std::string_view to, std::string_view msg, const Options& options = {},
                        const Watch& watch = {});

// The longest address an envelope path carries (RFC 5321's 256 less the angle brackets).
inline constexpr size_t kMaxAddressLength = 254;

// True for a plain "local@domain": one '@' with something on either side, at most
// kMaxAddressLength bytes, and no blank, control character, NUL, '<' or '>', so that the address
// can stand between the angle brackets of MAIL FROM and RCPT TO and in a header unchanged.
bool IsPlainAddress(std::string_view address) noexcept;

// True for the names of the local machine: "localhost", "127.0.0.1" and "::1".
bool IsLocalHost(std::string_view host) noexcept;

}  // namespace smtp
