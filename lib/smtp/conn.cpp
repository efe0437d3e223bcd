/*
 * Runs the socket operations of one SMTP connection as blocking steps, each with a time limit.
 * Connect, ReadReply, Write and the handshake in StartTLS all go through Impl::Await, which drives
 * the io_context until the operation ends or its time is up. They share the socket, the read
 * buffer and the optional TLS layer; once that layer exists, reads and writes go through it
 * instead of the bare socket. Connect has to come first, and a step that times out closes the
 * connection for the steps after it.
 */
#include "lib/smtp/conn.hpp"

#include <fmt/format.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <optional>

namespace smtp {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// Longest reply line we accept; protects against a server that never ends a line.
constexpr size_t kMaxLine = size_t{64} * 1024;

}  // namespace

const errors::Error ErrTimedOut = errors::New("timed out");

// The order of the members matters: they are destroyed in reverse, so the TLS stream goes before
// the socket it refers to, and the socket and resolver go before their io_context.
struct Conn::Impl {
  asio::io_context ioc;
  tcp::resolver resolver{ioc};
  tcp::socket socket{ioc};
  std::optional<asio::ssl::context> ssl_ctx;
  std::optional<asio::ssl::stream<tcp::socket&>> tls;
  asio::streambuf buf{kMaxLine};

  // Starts one asynchronous operation and runs it to completion or until the deadline, the end of
  // `limit` (a step of several operations shares one); on time-out the connection is closed,
  // which ends the operation.
  template <class Start>
  errors::Status Await(std::string_view what, std::chrono::milliseconds limit,
                       std::chrono::steady_clock::time_point deadline, Start start) {
    std::optional<error_code> done;
    // The io_context stops when it runs out of work, as it does after each finished step; without
    // a restart the next run would return at once.
    ioc.restart();
    start([&done](const error_code& ec, auto&&...) { done = ec; });
    // A step that used up its time still collects what has already arrived.
    ioc.run_until(
        std::max(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(1)));
    if (!done) {
      // Closing cancels the operation, but its handler still has to run. It refers to `done` and
      // to locals of the caller, so the context is run dry before this function returns.
      Close();
      ioc.restart();
      ioc.run();
      return errors::Fail(errors::Error(
          fmt::format("smtp: {}: timed out after {} ms", what, limit.count()), ErrTimedOut));
    }
    if (*done) return errors::Fail(errors::Errorf("smtp: {}: {}", what, done->message()));
    return {};
  }
  template <class Start>
  errors::Status Await(std::string_view what, std::chrono::milliseconds limit, Start start) {
    return Await(what, limit, std::chrono::steady_clock::now() + limit, std::move(start));
  }

  // Errors are ignored because the socket may be unconnected or already closed, as when the
  // destructor follows a time-out.
  void Close() noexcept {
    error_code ignored;
    resolver.cancel();
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
  }
};

Conn::Conn() : impl_(std::make_unique<Impl>()) {}

Conn::~Conn() { Close(); }

void Conn::Close() noexcept { impl_->Close(); }

bool Conn::UnderTLS() const noexcept { return impl_->tls.has_value(); }

errors::Status Conn::Connect(std::string_view host, uint16_t port,
                             std::chrono::milliseconds limit) {
  // One deadline covers both steps: with a limit of 5000 ms, a lookup that takes 2000 leaves 3000
  // for connecting to the endpoints, which are tried in turn.
  auto deadline = std::chrono::steady_clock::now() + limit;
  tcp::resolver::results_type endpoints;
  auto resolved = impl_->Await("resolve", limit, deadline, [&](auto handler) {
    impl_->resolver.async_resolve(host, std::to_string(port),
                                  [&endpoints, handler](const error_code& ec, auto results) {
                                    endpoints = results;
                                    handler(ec);
                                  });
  });
  if (!resolved) return resolved;
  return impl_->Await("connect", limit, deadline, [&](auto handler) {
    asio::async_connect(impl_->socket, endpoints, handler);
  });
}

errors::Result<Reply> Conn::ReadReply(std::string_view what, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  Reply reply;
  for (bool last = false; !last;) {
    size_t line_end = 0;
    // A reply of several lines has the one limit.
    auto read =
        impl_->Await(what, limit, deadline, [&](auto handler) {
          auto done = [&line_end, handler](const error_code& ec, size_t n) {
            line_end = n;
            handler(ec);
          };
          if (impl_->tls) {
            asio::async_read_until(*impl_->tls, impl_->buf, "\r\n", done);
          } else {
            asio::async_read_until(impl_->socket, impl_->buf, "\r\n", done);
          }
        });
    if (!read) return errors::Fail(read.error());
    const char* data = static_cast<const char*>(impl_->buf.data().data());
    // line_end counts the CR LF: "250 ok\r\n" gives 8 and a line of 6 characters. The read may
    // have fetched more than one line, so just this one is consumed and the rest waits for the
    // next read.
    std::string line(data, line_end - 2);
    impl_->buf.consume(line_end);
    if (auto parsed = ParseReplyLine(line, reply, last); !parsed) {
      return errors::Fail(parsed.error());
    }
  }
  return reply;
}

errors::Status Conn::Write(std::string_view what, std::string_view data,
                           std::chrono::milliseconds limit) {
  // asio::buffer does not copy the data; the view stays valid because Await returns only after the
  // write has ended.
  return impl_->Await(what, limit, [&](auto handler) {
    if (impl_->tls) {
      asio::async_write(*impl_->tls, asio::buffer(data), handler);
    } else {
      asio::async_write(impl_->socket, asio::buffer(data), handler);
    }
  });
}

errors::Status Conn::StartTLS(std::string_view host, const std::string& ca_file,
                              std::chrono::milliseconds limit) {
  auto& ctx = impl_->ssl_ctx.emplace(asio::ssl::context::tls_client);
  ctx.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                  asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                  asio::ssl::context::no_tlsv1_1);
  // Without this a client handshake would accept a certificate that fails verification.
  ctx.set_verify_mode(asio::ssl::verify_peer);
  error_code ec;
  if (ca_file.empty()) {
    ctx.set_default_verify_paths(ec);
  } else {
    ctx.load_verify_file(ca_file, ec);
  }
  if (ec) return errors::Fail(errors::Errorf("smtp: trust store: {}", ec.message()));

  auto& tls = impl_->tls.emplace(impl_->socket, ctx);
  SSL* ssl = tls.native_handle();
  std::string name(host);
  asio::ip::make_address(name, ec);
  bool named = false;
  if (ec) {
    // A name, not an address: check it against the certificate and announce it (SNI).
    named =
        SSL_set1_host(ssl, name.c_str()) == 1 && SSL_set_tlsext_host_name(ssl, name.c_str()) == 1;
  } else {
    // Matched against the certificate's address entries; no SNI is sent, as it carries host names
    // only.
    named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str()) == 1;
  }
  if (!named) return errors::Fail(errors::New("smtp: cannot set the TLS peer name"));
  // Bytes that arrived before the handshake belong to the plain session; never read them as
  // replies of the protected one.
  impl_->buf.consume(impl_->buf.size());
  auto shook = impl_->Await("TLS handshake", limit, [&](auto handler) {
    tls.async_handshake(asio::ssl::stream_base::client, handler);
  });
  // Removes the TLS layer after a failed handshake, so UnderTLS does not report a protected
  // connection.
  if (!shook) impl_->tls.reset();
  return shook;
}

}  // namespace smtp
