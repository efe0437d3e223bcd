/*
 * Runs scripted SMTP dialogues whose replies, refusals and stalls come from ServerOptions. The
 * constructor binds and listens, then starts a thread in Loop, which accepts a connection, lets a
 * Dialogue talk until it ends, and stores its Session before accepting the next. Test threads read
 * the results through sessions_ and messages_, both guarded by mu_ and announced on ended_.
 * messages_ grows once a message's data is in, sessions_ only when the dialogue is over. The
 * destructor uses the atomics in Impl to interrupt the thread's blocking calls.
 */
#include "tests/support/smtp/server.hpp"

#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <functional>
#include <optional>

namespace smtptest {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

std::string DecodeBase64(const std::string& text) {
  std::string out(3 * text.size() / 4 + 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) return "<invalid base64>";
  size_t pad = 0;
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++pad;
  // EVP_DecodeBlock counts three bytes for every four characters, padding included, so the bytes
  // standing for '=' are cut off: "AGE=" gives n = 3 and pad = 1, leaving two bytes.
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// One dialogue over a connected socket, plain or after STARTTLS.
class Dialogue {
 public:
  Dialogue(tcp::socket& socket, const ServerOptions& options, asio::ssl::context* tls_ctx,
           std::function<void()> received)
      : socket_(socket), options_(options), tls_ctx_(tls_ctx), received_(std::move(received)) {}

  Session Run() {
    if (options_.silent) {
      std::string ignored;
      Read("\r\n", ignored);  // until the client gives up and closes
      return std::move(session_);
    }
    if (!Send("220 stand-in ESMTP ready")) return std::move(session_);
    for (std::string line; Read("\r\n", line);) {
      line.resize(line.size() - 2);
      // Recorded before Handle runs, so a command that stalls, is refused or ends the dialogue
      // still appears in the session.
      session_.commands.push_back(line);
      if (!Handle(line)) break;
    }
    return std::move(session_);
  }

 private:
  // Answers one command; false ends the dialogue, be it after QUIT, a stall, or a failed read or
  // write. The stall test comes first, so it overrides the verb's normal reply.
  bool Handle(const std::string& line) {
    std::string verb = Upper(line.substr(0, line.find(' ')));
    if (verb == options_.stall_on) return Stall();
    if (verb == "EHLO") return options_.refuse_ehlo ? Send("502 EHLO not here") : Send(Ehlo());
    if (verb == "HELO") return Send("250 stand-in");
    if (verb == "STARTTLS") return StartTLS();
    if (verb == "AUTH") return Auth(line);
    if (verb == "MAIL") {
      session_.mail_from = line.substr(std::min(line.size(), size_t{10}));
      return Send("250 OK");
    }
    if (verb == "RCPT") {
      session_.rcpt_to.push_back(line.substr(std::min(line.size(), size_t{8})));
      return Send(options_.rcpt_reply);
    }
    if (verb == "DATA") {
      if (!Send("354 go ahead")) return false;
      if (options_.stall_on == "354") return Stall();
      if (!Read("\r\n.\r\n", session_.data)) return false;
      // Called before the reply, so WaitMessages counts a message even when the server stalls on
      // "." and the client gets no 250.
      received_();
      if (options_.stall_on == ".") return Stall();
      return Send("250 queued");
    }
    if (verb == "QUIT") {
      if (!options_.quit_reply.empty()) Send(options_.quit_reply);
      return false;
    }
    return Send("500 unknown command");
  }

  // Neither answers nor reads (a client's write may so fill the buffers and block) until the
  // client shuts its side or the server stops.
  bool Stall() {
    // Only POLLRDHUP is requested: with POLLIN, unread data would make poll return at once and the
    // loop spin. POLLHUP and POLLERR are reported without being asked for.
    pollfd p{.fd = socket_.native_handle(), .events = POLLRDHUP, .revents = 0};
    while (::poll(&p, 1, -1) >= 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0) {
    }
    return false;
  }

  std::string Ehlo() const {
    std::vector<std::string> lines = {"stand-in greets you"};
    if (options_.starttls && !tls_) lines.push_back("STARTTLS");
    if (options_.auth) lines.push_back("AUTH PLAIN LOGIN");
    if (options_.eightbitmime) lines.push_back("8BITMIME");
    if (options_.smtputf8) lines.push_back("SMTPUTF8");
    lines.push_back("SIZE 10240000");
    std::string reply;
    for (size_t i = 0; i < lines.size(); ++i) {
      reply += (i + 1 < lines.size() ? "250-" : "250 ") + lines[i];
      if (i + 1 < lines.size()) reply += "\r\n";
    }
    return reply;
  }

  bool StartTLS() {
    if (tls_ctx_ == nullptr || tls_) return Send("454 TLS not available");
    if (!Send("220 ready to start TLS")) return false;
    // Drops plain text buffered behind the STARTTLS line, so that it is not taken for commands
    // received under TLS. The 220 has to go out before tls_ is filled, because Send switches to
    // TLS from then on.
    buf_.consume(buf_.size());
    tls_.emplace(socket_, *tls_ctx_);
    error_code ec;
    tls_->handshake(asio::ssl::stream_base::server, ec);
    if (ec) return false;
    session_.tls = true;
    return true;
  }

  bool Auth(const std::string& line) {
    const std::string prefix = "AUTH PLAIN ";
    if (Upper(line.substr(0, prefix.size())) != prefix) return Send("504 mechanism not offered");
    session_.auth_plain = DecodeBase64(line.substr(prefix.size()));
    return Send("235 2.7.0 authenticated");
  }

  bool Send(const std::string& reply) {
    std::string wire = reply + "\r\n";
    error_code ec;
    if (tls_) {
      asio::write(*tls_, asio::buffer(wire), ec);
    } else {
      asio::write(socket_, asio::buffer(wire), ec);
    }
    return !ec;
  }

  bool Read(std::string_view delimiter, std::string& out) {
    error_code ec;
    size_t n = tls_ ? asio::read_until(*tls_, buf_, delimiter, ec)
                    : asio::read_until(socket_, buf_, delimiter, ec);
    if (ec) return false;
    // read_until may buffer more than it reports: n ends just after the delimiter, and the rest
    // stays in buf_ for the next Read, so commands sent together are handled one by one.
    out.assign(static_cast<const char*>(buf_.data().data()), n);
    buf_.consume(n);
    return true;
  }

  tcp::socket& socket_;
  const ServerOptions& options_;
  asio::ssl::context* tls_ctx_;
  std::function<void()> received_;
  std::optional<asio::ssl::stream<tcp::socket&>> tls_;
  asio::streambuf buf_;
  Session session_;
};

}  // namespace

struct Server::Impl {
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  std::optional<asio::ssl::context> tls_ctx;
  std::atomic<bool> stopping{false};
  std::atomic<int> active_fd{-1};
};

Server::Server(ServerOptions options)
    : options_(std::move(options)), impl_(std::make_unique<Impl>()) {
  if (options_.starttls) {
    auto& ctx = impl_->tls_ctx.emplace(asio::ssl::context::tls_server);
    ctx.use_certificate_chain_file(options_.cert_file);
    ctx.use_private_key_file(options_.key_file, asio::ssl::context::pem);
  }
  tcp::endpoint endpoint(asio::ip::make_address(options_.bind_address), options_.port);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  // With port 0 the kernel picks the number at bind, so it is read back here. The thread starts
  // last because Loop uses the listening acceptor and the TLS context.
  port_ = impl_->acceptor.local_endpoint().port();
  thread_ = std::thread([this] { Loop(); });
}

Server::~Server() {
  // Set before either wake-up, so that Loop sees it and returns once its blocking call ends.
  impl_->stopping = true;
  // Unblocks a dialogue left waiting by a client, then the accept call.
  if (int fd = impl_->active_fd.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
  error_code ec;
  asio::io_context ioc;
  tcp::socket wake(ioc);
  wake.connect(impl_->acceptor.local_endpoint(), ec);
  thread_.join();
}

void Server::Loop() {
  while (true) {
    tcp::socket socket(impl_->ioc);
    error_code ec;
    impl_->acceptor.accept(socket, ec);
    if (impl_->stopping) return;
    if (ec) continue;
    impl_->active_fd = socket.native_handle();
    Session session =
        Dialogue(socket, options_, impl_->tls_ctx ? &*impl_->tls_ctx : nullptr, [this] {
          std::lock_guard lock(mu_);
          ++messages_;
          ended_.notify_all();
        }).Run();
    // Cleared before the close, so that a destructor loading it later does not shut down a
    // descriptor number already released.
    impl_->active_fd = -1;
    socket.close(ec);
    std::lock_guard lock(mu_);
    sessions_.push_back(std::move(session));
    ended_.notify_all();
  }
}

std::vector<Session> Server::WaitSessions(size_t n) {
  std::unique_lock lock(mu_);
  // The outcome of the wait is not checked: after 30 seconds the caller gets the sessions stored
  // so far, which may be fewer than n.
  ended_.wait_for(lock, std::chrono::seconds(30), [&] { return sessions_.size() >= n; });
  return sessions_;
}

bool Server::WaitMessages(size_t n) {
  std::unique_lock lock(mu_);
  return ended_.wait_for(lock, std::chrono::seconds(30), [&] { return messages_ >= n; });
}

std::vector<Session> Server::Drain() {
  asio::io_context ioc;
  tcp::socket probe(ioc);
  probe.connect(impl_->acceptor.local_endpoint());
  asio::streambuf buf;
  asio::read_until(probe, buf, "\r\n");
  asio::write(probe, asio::buffer(std::string_view("QUIT\r\n")));
  error_code closed;  // whatever QUIT gets, the server ends the dialogue
  asio::read(probe, buf, closed);
  probe.close();
  std::unique_lock lock(mu_);
  auto is_probe = [](const Session& s) { return s.commands == std::vector<std::string>{"QUIT"}; };
  ended_.wait_for(lock, std::chrono::seconds(30),
                  [&] { return !sessions_.empty() && is_probe(sessions_.back()); });
  std::vector<Session> before = sessions_;
  if (!before.empty() && is_probe(before.back())) before.pop_back();
  // Earlier sessions stay stored, only the probe goes: with A, B and the probe recorded, Drain
  // returns A and B, and a second call returns them again.
  sessions_ = before;
  return before;
}

}  // namespace smtptest
