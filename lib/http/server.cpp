// The HTTP/1.x server over Beast's parser. One io_context is run by a bounded pool of threads;
// a connection runs the chain on the thread that completed its read. A connection has only one
// operation pending at any time, so it needs no strand; other threads touch it only through
// shutdown(2) on its descriptor, under the server's lock.
// Handing every request to a separate worker pool cost about four fifths of the throughput in
// thread wake-ups; with a shared pool a handler that blocks holds only its own thread, and the
// pool is sized above the core count so I/O keeps going while some handlers wait.

#include <fmt/format.h>
#include <sys/socket.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <charconv>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "lib/http/failure.hpp"
#include "lib/http/table.hpp"
#include "lib/http/text.hpp"

namespace http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

constexpr size_t kReadBuffer = 4096;

bool KnownMethod(std::string_view m) {
  static constexpr std::string_view kMethods[] = {"GET",     "HEAD",    "POST",  "PUT",  "DELETE",
                                                  "CONNECT", "OPTIONS", "TRACE", "PATCH"};
  return std::find(std::begin(kMethods), std::end(kMethods), m) != std::end(kMethods);
}

// The Date header value, formatted once per second per thread.
const std::string& DateNow() {
  thread_local std::time_t last = 0;
  thread_local std::string text;
  const std::time_t now = std::time(nullptr);
  if (now != last) {
    last = now;
    text = text::HttpDate(now);
  }
  return text;
}

bool SkippedHeader(std::string_view name) {
  return text::EqualFold(name, "Content-Length") || text::EqualFold(name, "Transfer-Encoding") ||
         text::EqualFold(name, "Connection") || text::EqualFold(name, "Date");
}

// A reply ready for the wire: the head and, unless it is a HEAD request, the body.
struct Outgoing {
  std::string head;
  std::string body;
  std::shared_ptr<const std::string> file;
  bool close = false;
};

Outgoing Serialize(Response&& r, unsigned version, bool keep_alive, bool head_only) {
  Outgoing out;
  out.close = !keep_alive;
  const bool bodyless = Bodyless(r.status);
  const size_t length = r.file_body ? r.file_body->size() : r.body.size();
  std::string& h = out.head;
  h.reserve(128 + r.headers.size() * 48);
  fmt::format_to(std::back_inserter(h), "HTTP/1.{} {} {}\r\n", version == 10 ? 0 : 1, r.status,
                 ReasonText(r.status));
  for (const auto& [k, v] : r.headers) {
    if (SkippedHeader(k)) continue;
    h.append(k).append(": ").append(v).append("\r\n");
  }
  h.append("Date: ").append(DateNow()).append("\r\n");
  if (!bodyless) fmt::format_to(std::back_inserter(h), "Content-Length: {}\r\n", length);
  if (!keep_alive) {
    h.append("Connection: close\r\n");
  } else if (version == 10) {
    h.append("Connection: keep-alive\r\n");
  }
  h.append("\r\n");
  if (!head_only && !bodyless) {
    out.body = std::move(r.body);
    out.file = std::move(r.file_body);
  }
  return out;
}

std::string ListenErrorText(std::string_view address, std::string_view op,
                            const boost::system::error_code& ec) {
  std::string message = ec.message();
  if (!message.empty()) message[0] = text::Lower(message[0]);
  return fmt::format("listen tcp4 {}: {}: {}", address, op, message);
}

}  // namespace

struct App::Server {
  class Conn;

  explicit Server(App& a) : app(a) {}
  ~Server() { StopAll(); }

  void StopAll() {
    guard.reset();
    if (io) io->stop();
  }

  void Accept();

  App& app;
  std::mutex mu;
  std::condition_variable cv;
  bool running = false;
  bool shutdown_requested = false;
  size_t connections = 0;           // guarded by mu
  std::unordered_set<Conn*> conns;  // guarded by mu
  std::atomic<bool> draining{false};
  std::unique_ptr<asio::io_context> io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
  std::optional<tcp::acceptor> acceptor;  // on its own strand
};

class App::Server::Conn : public std::enable_shared_from_this<Conn> {
 public:
  Conn(Server& server, tcp::socket socket)
      : server_(server),
        socket_(std::move(socket)),
        buffer_(std::max<size_t>(2 * server.app.config_.header_limit, 2 * kReadBuffer)) {
    boost::system::error_code ec;
    remote_ip_ = socket_.remote_endpoint(ec).address().to_string();
  }
  ~Conn() {
    std::lock_guard lock(server_.mu);
    server_.conns.erase(this);
    --server_.connections;
    server_.cv.notify_all();
  }

  void Start() {
    {
      std::lock_guard lock(server_.mu);
      server_.conns.insert(this);
    }
    WaitIdle();
  }

  // Called by the shutdown with the server's lock held. An idle connection (waiting for the first
  // byte of its next request) is woken so that it closes itself; a connection that has begun to
  // receive a request is in flight and is left to finish it and write its reply.
  void StopIfIdle() {
    if (idle_ && socket_.is_open()) ::shutdown(socket_.native_handle(), SHUT_RD);
  }

  void Close() {
    std::lock_guard lock(server_.mu);
    boost::system::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    socket_.close(ec);
  }

 private:
  // Idle connections hold no read buffer or parser: they wait for readability first.
  void WaitIdle() {
    if (buffer_.size() > 0) return Read();
    buffer_.shrink_to_fit();
    if (!SetIdle(true)) return Close();
    socket_.async_wait(tcp::socket::wait_read,
                       [self = shared_from_this()](boost::system::error_code ec) {
                         if (!self->SetIdle(false) || ec) return self->Close();
                         self->Read();
                       });
  }

  // Records whether the connection waits between requests; false once the server drains.
  bool SetIdle(bool idle) {
    std::lock_guard lock(server_.mu);
    idle_ = idle;
    return !server_.draining;
  }

  void Read() {
    const Config& cfg = server_.app.config_;
    parser_ = std::make_unique<bhttp::request_parser<bhttp::string_body>>();
    parser_->header_limit(static_cast<std::uint32_t>(cfg.header_limit));
    parser_->body_limit(cfg.body_limit);
    if (buffer_.capacity() < kReadBuffer) buffer_.reserve(kReadBuffer);
    bhttp::async_read_header(
        socket_, buffer_, *parser_,
        [self = shared_from_this()](boost::system::error_code ec, size_t) { self->OnHeader(ec); });
  }

  void OnHeader(boost::system::error_code ec) {
    if (ec) return OnReadError(ec);
    const auto& msg = parser_->get();
    if (!KnownMethod(msg.method_string())) return Fault(501, std::string(ReasonText(501)));
    if (parser_->is_done()) return Dispatch();
    if (text::EqualFold(msg[bhttp::field::expect], "100-continue")) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      return asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                               [self = shared_from_this()](boost::system::error_code ec, size_t) {
                                 if (ec) return self->Close();
                                 self->ReadBody();
                               });
    }
    ReadBody();
  }

  void ReadBody() {
    bhttp::async_read(socket_, buffer_, *parser_,
                      [self = shared_from_this()](boost::system::error_code ec, size_t) {
                        if (ec) return self->OnReadError(ec);
                        self->Dispatch();
                      });
  }

  void OnReadError(boost::system::error_code ec) {
    if (ec == bhttp::error::header_limit || ec == bhttp::error::buffer_overflow) {
      return Fault(431, std::string(ReasonText(431)));
    }
    if (ec == bhttp::error::body_limit) return Fault(413, std::string(ReasonText(413)));
    // Socket errors, and a peer that went away mid-request, get no answer: nobody would read it.
    const bool parse_error =
        ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category();
    if (!parse_error || ec == bhttp::error::end_of_stream || ec == bhttp::error::partial_message) {
      return Close();
    }
    Fault(400, ec.message());
  }

  void Dispatch() {
    auto& msg = parser_->get();
    Request request;
    request.method = msg.method_string();
    request.target = msg.target();
    request.headers.reserve(8);
    for (const auto& f : msg) request.headers.emplace_back(f.name_string(), f.value());
    request.body = std::move(msg.body());
    request.remote_ip = remote_ip_;
    const unsigned version = msg.version();
    const bool keep_alive = msg.keep_alive();
    parser_.reset();
    Response reply = server_.app.Serve(request);
    Write(Serialize(std::move(reply), version, keep_alive && !server_.draining,
                    request.method == "HEAD"));
  }

  // A request the parser refused: answered through the error handler, then the connection ends.
  void Fault(int status, std::string message) {
    parser_.reset();
    Request request;
    request.remote_ip = remote_ip_;
    Ctx c(request, server_.app);
    AnswerError(c, server_.app.table_->error_handler, StatusError(status, std::move(message)));
    FinishReply(c.response());
    lingering_ = true;
    Write(Serialize(std::move(c.response()), 11, false, false));
  }

  void Write(Outgoing out) {
    out_ = std::move(out);
    std::array<asio::const_buffer, 2> buffers{
        asio::buffer(out_.head), out_.file
                                     ? asio::const_buffer(out_.file->data(), out_.file->size())
                                     : asio::const_buffer(out_.body.data(), out_.body.size())};
    asio::async_write(
        socket_, buffers,
        [self = shared_from_this()](boost::system::error_code ec, size_t) { self->OnWritten(ec); });
  }

  void OnWritten(boost::system::error_code ec) {
    const bool close = ec || out_.close || server_.draining;
    out_ = Outgoing{};
    if (!close) return WaitIdle();
    if (!ec && lingering_) return Linger();
    Close();
  }

  // After an early answer the client may still be sending; closing with unread data would reset
  // the connection and lose the reply, so stop sending and drain until the client closes.
  void Linger() {
    boost::system::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    // Nothing more will be answered here, so a shutdown need not wait for this client.
    if (!SetIdle(true)) return Close();
    Drain();
  }

  void Drain() {
    buffer_.clear();
    socket_.async_read_some(buffer_.prepare(kReadBuffer),
                            [self = shared_from_this()](boost::system::error_code ec, size_t) {
                              if (ec) return self->Close();
                              self->Drain();
                            });
  }

  Server& server_;
  tcp::socket socket_;
  beast::flat_buffer buffer_;
  std::unique_ptr<bhttp::request_parser<bhttp::string_body>> parser_;
  Outgoing out_;
  std::string remote_ip_;
  bool lingering_ = false;
  bool idle_ = false;  // guarded by server_.mu
};

void App::Server::Accept() {
  acceptor->async_accept(*io, [this](boost::system::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
    if (!ec) {
      bool admit = false;
      {
        std::lock_guard lock(mu);
        admit = connections < app.config_.max_connections;
        if (admit) ++connections;
      }
      if (admit) {
        boost::system::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        auto conn = std::make_shared<Conn>(*this, std::move(socket));
        conn->Start();
      }
    }
    Accept();
  });
}

App::App(Config config)
    : Router(std::make_shared<Table>(), ""),
      config_(std::move(config)),
      server_(std::make_unique<Server>(*this)) {
  if (!config_.error_handler) config_.error_handler = DefaultErrorHandler;
  table_->error_handler = config_.error_handler;
}

App::~App() = default;

Result App::Listen(std::string_view address) {
  const size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) {
    return errors::Fail(
        errors::Errorf("listen tcp4: address {}: missing port in address", address));
  }
  std::string host(address.substr(0, colon));
  const std::string_view port_text = address.substr(colon + 1);
  unsigned port = 0;
  auto [end, perr] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (perr != std::errc() || end != port_text.data() + port_text.size() || port > 65535) {
    return errors::Fail(errors::Errorf("listen tcp4: address {}: invalid port", address));
  }
  if (host.empty()) host = "0.0.0.0";
  if (host == "localhost") host = "127.0.0.1";
  boost::system::error_code ec;
  const asio::ip::address_v4 ip = asio::ip::make_address_v4(host, ec);
  if (ec) return errors::Fail(errors::Errorf("listen tcp4: lookup {}: no such host", host));

  Server& s = *server_;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned threads = config_.threads ? config_.threads : 2 * cores;
  {
    std::lock_guard lock(s.mu);
    if (s.shutdown_requested) return {};
    if (s.io) return errors::Fail(errors::New("server already listening"));
    s.io = std::make_unique<asio::io_context>(static_cast<int>(threads));
    s.guard.emplace(asio::make_work_guard(*s.io));
    s.acceptor.emplace(asio::make_strand(*s.io));
    const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    auto& acc = *s.acceptor;
    const char* failed = nullptr;
    if (acc.open(endpoint.protocol(), ec); ec) {
      failed = "socket";
    } else if (acc.set_option(tcp::acceptor::reuse_address(true), ec), acc.bind(endpoint, ec); ec) {
      failed = "bind";
    } else if (acc.listen(asio::socket_base::max_listen_connections, ec); ec) {
      failed = "listen";
    }
    if (failed != nullptr) {
      // Leave nothing behind, so that a later Listen can try again.
      s.acceptor.reset();
      s.guard.reset();
      s.io.reset();
      return errors::Fail(errors::New(ListenErrorText(address, failed, ec)));
    }
    s.running = true;
  }
  if (config_.on_listen) config_.on_listen(s.acceptor->local_endpoint().port());
  asio::dispatch(s.acceptor->get_executor(), [&s] { s.Accept(); });

  std::vector<std::thread> pool;
  for (unsigned i = 1; i < threads; ++i) pool.emplace_back([&s] { s.io->run(); });
  s.io->run();
  for (auto& t : pool) t.join();
  return {};
}

Result App::ShutdownWithTimeout(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  Server& s = *server_;
  std::unique_lock lock(s.mu);
  s.shutdown_requested = true;
  if (!s.running) return {};
  s.draining = true;
  asio::post(s.acceptor->get_executor(), [&s] {
    boost::system::error_code ignored;
    s.acceptor->close(ignored);
  });
  for (Server::Conn* c : s.conns) c->StopIfIdle();
  const bool drained = s.cv.wait_until(lock, deadline, [&s] { return s.connections == 0; });
  s.running = false;
  s.StopAll();
  if (!drained) return errors::Fail(errors::New("context deadline exceeded"));
  return {};
}

}  // namespace http
