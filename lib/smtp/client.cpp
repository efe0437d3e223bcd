/*
 * Sends one message to one recipient over a fresh SMTP connection. SendMail checks the addresses
 * and splits the server's address before anything is connected, then a Session carries the
 * dialogue: greeting, EHLO, TLS when offered, sign-in, envelope, message and QUIT. Each step waits
 * for its reply, and the first one refused ends the delivery with an error. What the server lists
 * after EHLO decides which later steps and parameters are used.
 */
#include <openssl/evp.h>

#include <cctype>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

#include "lib/smtp/conn.hpp"
#include "lib/smtp/data.hpp"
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

// Serves a single delivery. It keeps a reference to the options, which must outlive it.
class Session {
 public:
  explicit Session(const Options& options) : options_(options) {}

  // Sends one command line and reads the reply, whatever its code.
  errors::Result<Reply> Exchange(std::string_view line) {
    std::string wire(line);
    wire += "\r\n";
    if (auto written = conn_.Write(wire, options_.reply_timeout); !written) {
      return errors::Fail(written.error());
    }
    return conn_.ReadReply(options_.reply_timeout);
  }

  // A reply whose code is not accepted is an error carrying the server's text.
  static errors::Result<Reply> Accept(errors::Result<Reply> reply,
                                      std::initializer_list<int> accepted) {
    if (!reply) return reply;
    for (int code : accepted) {
      if (reply->code == code) return reply;
    }
    return errors::Fail(errors::New(reply->Text()));
  }

  errors::Result<Reply> Command(std::string_view line, std::initializer_list<int> accepted) {
    return Accept(Exchange(line), accepted);
  }

  // For replies that no command line precedes: the greeting, and the answer to the message itself.
  errors::Result<Reply> Expect(std::initializer_list<int> accepted) {
    return Accept(conn_.ReadReply(options_.reply_timeout), accepted);
  }

  // EHLO, or HELO when EHLO is refused; no extensions mean HELO was used.
  errors::Result<std::optional<Extensions>> Hello() {
    auto ehlo = Exchange("EHLO " + options_.local_name);
    if (!ehlo) return errors::Fail(ehlo.error());
    // A reply with another code leads on to HELO, whereas a failed write or read has already
    // returned above.
    if (ehlo->code == 250) return std::optional<Extensions>(ParseExtensions(*ehlo));
    auto helo = Command("HELO " + options_.local_name, {250});
    if (!helo) return errors::Fail(helo.error());
    return std::optional<Extensions>();
  }

  errors::Status Auth(const Address& server, const Extensions& ext, const PlainAuth& auth) {
    if (!ext.contains("AUTH")) {
      return errors::Fail(errors::New("smtp: server doesn't support AUTH"));
    }
    // Checked before anything is sent, so credentials never travel in the clear to a remote host
    // or to a server other than the one they were given for.
    if (!conn_.UnderTLS() && !IsLocalHost(auth.host)) {
      return errors::Fail(errors::New("unencrypted connection"));
    }
    if (server.host != auth.host) return errors::Fail(errors::New("wrong host name"));
    // The PLAIN payload is identity, NUL, username, NUL, password. The NULs are appended as single
    // characters, since a literal "\0" would append nothing.
    std::string payload = auth.identity;
    payload += '\0';
    payload += auth.username;
    payload += '\0';
    payload += auth.password;
    // 334 is let through here only to be handled below; it still ends in failure.
    auto reply = Command("AUTH PLAIN " + Base64(payload), {235, 334});
    if (!reply) return errors::Fail(reply.error());
    if (reply->code == 334) {
      // The initial response was ignored; cancel rather than send the secret again.
      auto cancelled = Command("*", {501});
      // The sign-in fails either way: the text is that of the 501 reply when the cancel was
      // answered so, otherwise that of the 334 reply.
      return errors::Fail(errors::New(cancelled ? cancelled->Text() : reply->Text()));
    }
    return {};
  }

  errors::Status Deliver(const Address& server, const PlainAuth& auth, std::string_view from,
                         std::string_view to, std::string_view msg) {
    if (auto c = conn_.Connect(server.host, server.port, options_.connect_timeout); !c) return c;
    if (auto greeting = Expect({220}); !greeting) return errors::Fail(greeting.error());
    auto hello = Hello();
    if (!hello) return errors::Fail(hello.error());
    std::optional<Extensions> ext = std::move(*hello);
    if (ext && ext->contains("STARTTLS")) {
      if (auto r = Command("STARTTLS", {220}); !r) return errors::Fail(r.error());
      if (auto tls = conn_.StartTLS(server.host, options_.ca_file, options_.reply_timeout); !tls) {
        return tls;
      }
      // The extensions read before TLS are dropped and asked for again, as the server may offer
      // others now, such as AUTH. There is no falling back to HELO at this point.
      auto again = Command("EHLO " + options_.local_name, {250});
      if (!again) return errors::Fail(again.error());
      ext = ParseExtensions(*again);
    }
    if (ext) {
      if (auto a = Auth(server, *ext, auth); !a) return a;
    }
    std::string mail = "MAIL FROM:<" + std::string(from) + ">";
    // A server may refuse parameters it did not announce, so each is added only when listed.
    if (ext && ext->contains("8BITMIME")) mail += " BODY=8BITMIME";
    if (ext && ext->contains("SMTPUTF8")) mail += " SMTPUTF8";
    if (auto r = Command(mail, {250}); !r) return errors::Fail(r.error());
    if (auto r = Command("RCPT TO:<" + std::string(to) + ">", {250, 251}); !r) {
      return errors::Fail(r.error());
    }
    if (auto r = Command("DATA", {354}); !r) return errors::Fail(r.error());
    if (auto w = conn_.Write(EncodeData(msg), options_.reply_timeout); !w) return w;
    if (auto r = Expect({250}); !r) return errors::Fail(r.error());
    if (auto r = Command("QUIT", {221}); !r) return errors::Fail(r.error());
    return {};
  }

 private:
  const Options& options_;
  Conn conn_;
};

}  // namespace

bool IsLocalHost(std::string_view host) noexcept {
  return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

errors::Status SendMail(std::string_view addr, const PlainAuth& auth, std::string_view from,
                        std::string_view to, std::string_view msg, const Options& options) {
  // A line break in an address would end the command and start another one. The recipient's
  // stricter check below refuses line breaks as well; this one comes first and gives its own error
  // text.
  if (HasLineBreak(from) || HasLineBreak(to)) {
    return errors::Fail(errors::New("smtp: A line must not contain CR or LF"));
  }
  if (!IsPlainAddress(to)) {
    return errors::Fail(errors::New("smtp: recipient is not a plain address"));
  }
  auto server = SplitHostPort(addr);
  if (!server) return errors::Fail(server.error());
  Session session(options);
  return session.Deliver(*server, auth, from, to, msg);
}

}  // namespace smtp
