// The HTTP/1.x server: Asio I/O threads read requests with Beast's parser and write replies;
// the chain runs on a separate worker pool because handlers may block.

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>
#include <unordered_set>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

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
constexpr auto kLingerTime = std::chrono::seconds(1);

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
  const bool bodyless = r.status < 200 || r.status == 204 || r.status == 304;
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
  ~Server() {
    StopAll();
    if (workers) workers->join();
  }

  void StopAll() {
    guards.clear();
    for (auto& ctx : contexts) ctx->stop();
  }

  void Accept();
  void OnConnectionGone() {
    std::lock_guard lock(mu);
    --connections;
    cv.notify_all();
  }

  App& app;
  std::mutex mu;
  std::condition_variable cv;
  bool running = false;
  bool shutdown_requested = false;
  size_t connections = 0;  // guarded by mu
  std::atomic<bool> draining{false};
  // One per I/O context, touched only on that context's thread.
  std::vector<std::unordered_set<Conn*>> registries;
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  std::optional<tcp::acceptor> acceptor;
  std::unique_ptr<asio::thread_pool> workers;
  size_t next_context = 0;
};

class App::Server::Conn : public std::enable_shared_from_this<Conn> {
 public:
  Conn(Server& server, tcp::socket socket, size_t context)
      : server_(server),
        socket_(std::move(socket)),
        buffer_(std::max<size_t>(2 * server.app.config_.header_limit, 2 * kReadBuffer)),
        context_(context) {
    boost::system::error_code ec;
    remote_ip_ = socket_.remote_endpoint(ec).address().to_string();
  }
  ~Conn() { server_.OnConnectionGone(); }

  void Start() {
    server_.registries[context_].insert(this);
    if (server_.draining) return Close();
    WaitIdle();
  }

  bool Busy() const { return busy_; }

  void Close() {
    server_.registries[context_].erase(this);
    boost::system::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    socket_.close(ec);
  }

 private:
  // Idle connections hold no read buffer or parser: they wait for readability first.
  void WaitIdle() {
    busy_ = false;
    if (buffer_.size() > 0) return Read();
    buffer_.shrink_to_fit();
    socket_.async_wait(tcp::socket::wait_read,
                       [self = shared_from_this()](boost::system::error_code ec) {
                         if (ec) return self->Close();
                         self->Read();
                       });
  }

  void Read() {
    const Config& cfg = server_.app.config_;
    parser_ = std::make_unique<bhttp::request_parser<bhttp::string_body>>();
    parser_->header_limit(static_cast<std::uint32_t>(cfg.header_limit));
    parser_->body_limit(cfg.body_limit);
    if (buffer_.capacity() < kReadBuffer) buffer_.reserve(kReadBuffer);
    bhttp::async_read_header(socket_, buffer_, *parser_,
                             [self = shared_from_this()](boost::system::error_code ec, size_t) {
                               self->OnHeader(ec);
                             });
  }

  void OnHeader(boost::system::error_code ec) {
    if (ec) return OnReadError(ec);
    const auto& msg = parser_->get();
    if (!KnownMethod(msg.method_string())) return Fault(501, std::string(ReasonText(501)));
    if (parser_->is_done()) return Dispatch();
    if (text::EqualFold(msg[bhttp::field::expect], "100-continue")) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      return asio::async_write(
          socket_, asio::buffer(kContinue.data(), kContinue.size()),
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
    const bool parse_error = ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category();
    if (!parse_error || ec == bhttp::error::end_of_stream || ec == bhttp::error::partial_message) {
      return Close();
    }
    Fault(400, ec.message());
  }

  void Dispatch() {
    busy_ = true;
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
    asio::post(*server_.workers, [self = shared_from_this(), request = std::move(request), version,
                                  keep_alive]() mutable {
      Response reply = self->server_.app.Serve(request);
      self->Reply(Serialize(std::move(reply), version, keep_alive && !self->server_.draining,
                            request.method == "HEAD"));
    });
  }

  // A request the parser refused: answered through the error handler, then the connection ends.
  void Fault(int status, std::string message) {
    busy_ = true;
    parser_.reset();
    asio::post(*server_.workers, [self = shared_from_this(), status,
                                  message = std::move(message)]() mutable {
      Request request;
      request.remote_ip = self->remote_ip_;
      Ctx c(request, self->server_.app);
      AnswerError(c, self->server_.app.table_->error_handler, StatusError(status, message));
      Outgoing out = Serialize(std::move(c.response()), 11, false, false);
      out.close = true;
      self->lingering_ = true;
      self->Reply(std::move(out));
    });
  }

  // Called on a worker thread; the write happens on the connection's own context.
  void Reply(Outgoing out) {
    asio::post(socket_.get_executor(), [self = shared_from_this(), out = std::move(out)]() mutable {
      self->Write(std::move(out));
    });
  }

  void Write(Outgoing out) {
    out_ = std::move(out);
    std::array<asio::const_buffer, 2> buffers{
        asio::buffer(out_.head),
        out_.file ? asio::const_buffer(out_.file->data(), out_.file->size())
                  : asio::const_buffer(out_.body.data(), out_.body.size())};
    asio::async_write(socket_, buffers,
                      [self = shared_from_this()](boost::system::error_code ec, size_t) {
                        self->OnWritten(ec);
                      });
  }

  void OnWritten(boost::system::error_code ec) {
    const bool close = ec || out_.close || server_.draining;
    out_ = Outgoing{};
    if (!close) return WaitIdle();
    if (!ec && lingering_) return Linger();
    Close();
  }

  // After an early answer the client may still be sending; closing with unread data would reset
  // the connection and lose the reply, so stop sending and drain for a moment first.
  void Linger() {
    server_.registries[context_].erase(this);
    boost::system::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    timer_ = std::make_unique<asio::steady_timer>(socket_.get_executor(), kLingerTime);
    timer_->async_wait([self = shared_from_this()](boost::system::error_code) {
      boost::system::error_code ignored;
      self->socket_.close(ignored);
    });
    Drain();
  }

  void Drain() {
    buffer_.clear();
    socket_.async_read_some(buffer_.prepare(kReadBuffer),
                            [self = shared_from_this()](boost::system::error_code ec, size_t) {
                              if (ec) {
                                self->timer_->cancel();
                                boost::system::error_code ignored;
                                self->socket_.close(ignored);
                                return;
                              }
                              self->Drain();
                            });
  }

  Server& server_;
  tcp::socket socket_;
  beast::flat_buffer buffer_;
  std::unique_ptr<bhttp::request_parser<bhttp::string_body>> parser_;
  std::unique_ptr<asio::steady_timer> timer_;
  Outgoing out_;
  std::string remote_ip_;
  size_t context_;
  bool busy_ = false;
  bool lingering_ = false;
};

void App::Server::Accept() {
  const size_t index = next_context++ % contexts.size();
  acceptor->async_accept(*contexts[index], [this, index](boost::system::error_code ec,
                                                         tcp::socket socket) {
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
        auto conn = std::make_shared<Conn>(*this, std::move(socket), index);
        asio::post(*contexts[index], [conn] { conn->Start(); });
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
    return errors::Fail(errors::Errorf("listen tcp4: address {}: missing port in address", address));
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
  {
    std::lock_guard lock(s.mu);
    if (s.shutdown_requested) return {};
    if (s.running || !s.contexts.empty()) return errors::Fail(errors::New("server already listening"));
    const unsigned io = config_.io_threads ? config_.io_threads
                                           : std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < io; ++i) {
      s.contexts.push_back(std::make_unique<asio::io_context>(1));
      s.guards.push_back(asio::make_work_guard(*s.contexts.back()));
    }
    s.registries.resize(io);
    s.acceptor.emplace(*s.contexts[0]);
    const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    auto& acc = *s.acceptor;
    if (acc.open(endpoint.protocol(), ec); ec) {
      return errors::Fail(errors::New(ListenErrorText(address, "socket", ec)));
    }
    acc.set_option(tcp::acceptor::reuse_address(true), ec);
    if (acc.bind(endpoint, ec); ec) {
      return errors::Fail(errors::New(ListenErrorText(address, "bind", ec)));
    }
    if (acc.listen(asio::socket_base::max_listen_connections, ec); ec) {
      return errors::Fail(errors::New(ListenErrorText(address, "listen", ec)));
    }
    const unsigned workers =
        config_.worker_threads ? config_.worker_threads
                               : std::max(8u, 4 * std::thread::hardware_concurrency());
    s.workers = std::make_unique<asio::thread_pool>(workers);
    s.running = true;
  }
  if (config_.on_listen) config_.on_listen(s.acceptor->local_endpoint().port());
  s.Accept();

  std::vector<std::thread> threads;
  for (size_t i = 1; i < s.contexts.size(); ++i) {
    threads.emplace_back([ctx = s.contexts[i].get()] { ctx->run(); });
  }
  s.contexts[0]->run();
  for (auto& t : threads) t.join();
  return {};
}

Result App::ShutdownWithTimeout(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  Server& s = *server_;
  std::unique_lock lock(s.mu);
  s.shutdown_requested = true;
  if (!s.running) return {};
  s.draining = true;
  asio::post(*s.contexts[0], [&s] {
    boost::system::error_code ignored;
    s.acceptor->close(ignored);
  });
  for (size_t i = 0; i < s.contexts.size(); ++i) {
    asio::post(*s.contexts[i], [&s, i] {
      const std::vector<Server::Conn*> conns(s.registries[i].begin(), s.registries[i].end());
      for (Server::Conn* c : conns) {
        if (!c->Busy()) c->Close();
      }
    });
  }
  const bool drained = s.cv.wait_until(lock, deadline, [&s] { return s.connections == 0; });
  s.running = false;
  s.StopAll();
  if (!drained) return errors::Fail(errors::New("context deadline exceeded"));
  return {};
}

}  // namespace http
