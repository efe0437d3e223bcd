#include <openssl/evp.h>

#include <cctype>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

#include "lib/smtp/conn.hpp"
#include "lib/smtp/data.hpp"
#include "lib/smtp/redact.hpp"
#include "lib/smtp/smtp.hpp"

namespace smtp {
namespace {

using Extensions = std::map<std::string, std::string>;

struct Address {
  std::string host;
  uint16_t port = 0;
};

errors::Result<Address> SplitHostPort(std::string_view addr) {
  // The last colon separates the port, so "[::1]:587" splits into "[::1]" and "587"; the brackets
  // are then taken off, leaving "::1".
  size_t colon = addr.rfind(':');
  if (colon == std::string_view::npos) {
    return errors::Fail(errors::Errorf("smtp: address {} has no port", addr));
  }
  std::string_view host = addr.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  std::string_view digits = addr.substr(colon + 1);
  unsigned port = 0;
  bool valid = !digits.empty();
  for (char c : digits) {
    if (c < '0' || c > '9') valid = false;
    if (valid) port = port * 10 + static_cast<unsigned>(c - '0');
    // Tested after each digit, so port never exceeds 655359 and cannot overflow however many
    // digits follow.
    if (port > 65535) valid = false;
    if (!valid) break;
  }
  if (!valid || port == 0) {
    return errors::Fail(errors::Errorf("smtp: invalid port in address {}", addr));
  }
  return Address{std::string(host), static_cast<uint16_t>(port)};
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

std::string Base64(std::string_view raw) {
  // Every three bytes, or part of three, become four characters: 5 bytes need 4 * 2 = 8.
  std::string out(4 * ((raw.size() + 2) / 3), '\0');
  // EVP_EncodeBlock also writes a closing NUL, which it does not count; it falls on the string's
  // own terminator.
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(raw.data()),
                          static_cast<int>(raw.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Keywords upper-cased; the first reply line is the server's name, not an extension.
Extensions ParseExtensions(const Reply& ehlo) {
  Extensions ext;
  for (size_t i = 1; i < ehlo.lines.size(); ++i) {
    const std::string& line = ehlo.lines[i];
    size_t blank = line.find(' ');
    std::string keyword = line.substr(0, blank);
    for (char& c : keyword) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // "size 1000" is stored as SIZE with the value "1000"; a keyword without a blank gets an empty
    // value, and a repeated keyword keeps the last one.
    ext[keyword] = blank == std::string::npos ? "" : line.substr(blank + 1);
  }
  return ext;
}

// Blocks of the message are written one at a time, each within the block limit.
constexpr size_t kBlock = size_t{64} * 1024;

class Session {
 public:
  Session(const Options& options, std::string_view from, std::string_view to)
      : options_(options), from_(from), to_(to) {}

  // Sends one command line and reads the reply, whatever its code.
  errors::Result<Reply> Exchange(std::string_view line, std::string_view what,
                                 std::chrono::milliseconds limit) {
    std::string wire(line);
    wire += "\r\n";
    if (auto written = conn_.Write(what, wire, limit); !written) {
      return errors::Fail(written.error());
    }
    return conn_.ReadReply(what, limit);
  }

  // A reply whose code is not accepted is an error carrying the server's text, without the
  // addresses it names.
  errors::Result<Reply> Accept(errors::Result<Reply> reply, std::initializer_list<int> accepted) {
    if (!reply) return reply;
    for (int code : accepted) {
      if (reply->code == code) return reply;
    }
    return errors::Fail(Refusal(*reply));
  }

  // The error of a reply that refuses, without the addresses its text names.
  errors::Error Refusal(const Reply& reply) const {
    return errors::New(WithoutAddresses(reply.Text(), {from_, to_}));
  }

  errors::Result<Reply> Command(std::string_view line, std::string_view what,
                                std::initializer_list<int> accepted) {
    return Accept(Exchange(line, what, options_.command_timeout), accepted);
  }

  // EHLO, or HELO when EHLO is refused; no extensions mean HELO was used.
  errors::Result<std::optional<Extensions>> Hello() {
    auto ehlo = Exchange("EHLO " + options_.local_name, "EHLO", options_.command_timeout);
    if (!ehlo) return errors::Fail(ehlo.error());
    if (ehlo->code == 250) return std::optional<Extensions>(ParseExtensions(*ehlo));
    auto helo = Command("HELO " + options_.local_name, "HELO", {250});
    if (!helo) return errors::Fail(helo.error());
    return std::optional<Extensions>();
  }

  errors::Status Auth(const Address& server, const std::optional<Extensions>& ext,
                      const PlainAuth& auth) {
    // A relay that takes mail without a login (a local one, usually) offers no AUTH; a user name
    // set for one that cannot be used is a setting to correct, not a reason to send without it.
    if (!ext || !ext->contains("AUTH")) {
      return errors::Fail(
          errors::New("smtp: server doesn't support AUTH, and a user name is set to log in with"));
    }
    // Checked before anything is sent, so credentials never travel in the clear to a remote host
    // or to a server other than the one they were given for.
    if (!conn_.UnderTLS() && !IsLocalHost(auth.host)) {
      return errors::Fail(errors::New("unencrypted connection"));
    }
    if (server.host != auth.host) return errors::Fail(errors::New("wrong host name"));
    std::string payload = auth.identity;
    payload += '\0';
    payload += auth.username;
    payload += '\0';
    payload += auth.password;
    auto reply = Command("AUTH PLAIN " + Base64(payload), "AUTH", {235, 334});
    if (!reply) return errors::Fail(reply.error());
    if (reply->code == 334) {
      // The initial response was ignored; cancel rather than send the secret again.
      auto cancelled = Command("*", "AUTH", {501});
      return errors::Fail(Refusal(cancelled ? *cancelled : *reply));
    }
    return {};
  }

  // The message after DATA's 354, the end-of-data line and the server's verdict on it.
  errors::Status Data(std::string_view msg, const Watch& watch) {
    const std::string wire = EncodeData(msg);
    std::string_view body = wire;
    body.remove_suffix(kEndOfData.size());
    for (size_t at = 0; at < body.size(); at += kBlock) {
      if (auto w = conn_.Write("message", body.substr(at, kBlock), options_.block_timeout); !w) {
        return w;
      }
    }
    if (watch.may_end_data && !watch.may_end_data()) return errors::Fail(ErrHeldBack);
    // From here on the server may have the message, so a missing answer is no failure to retry.
    auto ended = conn_.Write("end of data", kEndOfData, options_.block_timeout);
    auto verdict = ended ? conn_.ReadReply("end of data", options_.final_timeout)
                         : errors::Result<Reply>(errors::Fail(ended.error()));
    if (!verdict && errors::Is(verdict.error(), ErrTimedOut)) {
      // "smtp: maybe delivered: end of data: timed out after ..."
      return errors::Fail(
          errors::Error("smtp: maybe delivered: " +
                            verdict.error().What().substr(std::string_view("smtp: ").size()),
                        ErrMaybeDelivered));
    }
    if (auto r = Accept(std::move(verdict), {250}); !r) return errors::Fail(r.error());
    if (watch.accepted) watch.accepted();
    return {};
  }

  errors::Status Deliver(const Address& server, const PlainAuth& auth, std::string_view msg,
                         const Watch& watch) {
    if (auto c = conn_.Connect(server.host, server.port, options_.connect_timeout); !c) return c;
    if (auto greeting = Accept(conn_.ReadReply("greeting", options_.greeting_timeout), {220});
        !greeting) {
      return errors::Fail(greeting.error());
    }
    auto hello = Hello();
    if (!hello) return errors::Fail(hello.error());
    std::optional<Extensions> ext = std::move(*hello);
    if (ext && ext->contains("STARTTLS")) {
      if (auto r = Command("STARTTLS", "STARTTLS", {220}); !r) return errors::Fail(r.error());
      if (auto tls = conn_.StartTLS(server.host, options_.ca_file, options_.command_timeout);
          !tls) {
        return tls;
      }
      auto again = Command("EHLO " + options_.local_name, "EHLO", {250});
      if (!again) return errors::Fail(again.error());
      ext = ParseExtensions(*again);
    }
    if (!auth.username.empty()) {
      if (auto a = Auth(server, ext, auth); !a) return a;
    }
    std::string mail = "MAIL FROM:<" + from_ + ">";
    if (ext && ext->contains("8BITMIME")) mail += " BODY=8BITMIME";
    if (ext && ext->contains("SMTPUTF8")) mail += " SMTPUTF8";
    if (auto r = Command(mail, "MAIL FROM", {250}); !r) return errors::Fail(r.error());
    if (auto r = Command("RCPT TO:<" + to_ + ">", "RCPT TO", {250, 251}); !r) {
      return errors::Fail(r.error());
    }
    if (auto r = Accept(Exchange("DATA", "DATA", options_.data_timeout), {354}); !r) {
      return errors::Fail(r.error());
    }
    if (auto d = Data(msg, watch); !d) return d;
    // Delivered: what QUIT gets (a refusal, no answer, a closed connection) changes nothing.
    (void)Exchange("QUIT", "QUIT", options_.command_timeout);
    return {};
  }

 private:
  static constexpr std::string_view kEndOfData = ".\r\n";
  const Options& options_;
  std::string from_, to_;
  Conn conn_;
};

}  // namespace

bool IsLocalHost(std::string_view host) noexcept {
  return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

const errors::Error ErrMaybeDelivered = errors::New("smtp: maybe delivered");
const errors::Error ErrHeldBack = errors::New("smtp: the end of the message was held back");

errors::Status SendMail(std::string_view addr, const PlainAuth& auth, std::string_view from,
                        std::string_view to, std::string_view msg, const Options& options,
                        const Watch& watch) {
  if (HasLineBreak(from) || HasLineBreak(to)) {
    return errors::Fail(errors::New("smtp: A line must not contain CR or LF"));
  }
  if (!IsPlainAddress(to)) {
    return errors::Fail(errors::New("smtp: recipient is not a plain address"));
  }
  auto server = SplitHostPort(addr);
  if (!server) return errors::Fail(server.error());
  Session session(options, from, to);
  return session.Deliver(*server, auth, msg, watch);
}

}  // namespace smtp
