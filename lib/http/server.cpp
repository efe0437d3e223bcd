// The HTTP/1.x server: one io_context per core, each run by one thread, and one acceptor that
// hands new connections to the loops in turn. A connection lives on one loop for its whole life
// and its request runs there as a coroutine, so nothing about it needs a lock or a strand.
// Measured against one io_context run by as many threads with a strand per connection (wrk -t4
// -c64, 5 s a run, the two alternating, on a 15-core machine that was also busy with other work,
// so the figures scatter): medians of two sessions, OPTIONS / 91k and 65k against 49k and 47k
// requests per second, GET /health 80k and 99k against 48k and 61k; per-core was ahead in 15 of
// 18 pairs of runs. The CPU time per request was about the same (the shared one's a little more):
// the shared loop lost its throughput to its threads contending for one reactor and one handler
// queue. One acceptor rather than an SO_REUSEPORT acceptor per loop: with SO_REUSEPORT a second
// instance started on the same port would bind without error and silently take half the
// connections.
//
// Time limits are enforced by a sweep per loop over its connections (a deadline each) instead
// of a timer per connection, which would cost a cancel and a re-arm on every phase change.

#include "lib/http/server.hpp"

#include <fmt/format.h>
#include <sys/resource.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <cerrno>

#include "lib/async/loop.hpp"
#include "lib/http/failure.hpp"
#include "lib/http/table.hpp"
#include "lib/http/text.hpp"
#include "lib/log/log.hpp"

namespace http {
namespace {

// Lack of descriptors or memory: accepting again at once would fail again at once.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(50);
// Resumptions still under way once every connection has ended take microseconds.
constexpr auto kResumptionLimit = std::chrono::seconds(2);

bool OutOfResources(const boost::system::error_code& ec) {
  if (ec.category() != boost::system::system_category()) return false;
  const int e = ec.value();
  return e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM;
}

std::string ListenErrorText(std::string_view address, std::string_view op,
                            const boost::system::error_code& ec) {
  std::string message = ec.message();
  if (!message.empty()) message[0] = text::Lower(message[0]);
  return fmt::format("listen tcp4 {}: {}: {}", address, op, message);
}

// Three quarters of the descriptor limit: the rest stays for the database pool, files,
// the loops' own descriptors and outgoing clients.
size_t DefaultMaxConnections() {
  constexpr size_t kMost = 262144;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMost;
  return std::clamp<size_t>(limit.rlim_cur / 4 * 3, 1, kMost);
}

// Often enough that a limit is kept to about a tenth of itself.
std::chrono::milliseconds SweepPeriod(const Config& c) {
  const auto shortest = std::min({c.header_timeout, c.io_timeout, c.idle_timeout});
  return std::clamp(shortest / 10, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
}

}  // namespace

App::Server::Server(App& a) : app(a) {}

App::Server::~Server() {
  StopLoops();
  // Once every request has ended, a thread that resumed one of them may still hold its loop's
  // executor for a moment; a loop still held after the limit is left undestroyed.
  for (auto& loop : loops) {
    if (!async::AwaitResumptions(loop->io, kResumptionLimit)) {
      logging::Print("Server: a coroutine was still being resumed; its event loop is left as it is");
      (void)loop.release();
    }
  }
}

void App::Server::StopLoops() {
  for (auto& loop : loops) loop->io.stop();
}

void App::Server::Accept() {
  Loop& target = *loops[next_loop++ % loops.size()];
  acceptor->async_accept(target.io,
                         [this, &target](boost::system::error_code ec, tcp::socket socket) {
                           if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
                           if (OutOfResources(ec)) {
                             MakeRoom();
                             backoff->expires_after(kAcceptBackoff);
                             backoff->async_wait([this](boost::system::error_code wait_ec) {
                               if (!wait_ec && acceptor->is_open()) Accept();
                             });
                             return;
                           }
                           if (!ec) Admit(target, std::move(socket));
                           Accept();
                         });
}

void App::Server::Admit(Loop& loop, tcp::socket socket) {
  if (connections.load() >= max_connections && !MakeRoom()) {
    boost::system::error_code ignored;
    socket.close(ignored);  // nothing to give up for it: refused before it costs more
    return;
  }
  ++connections;
  auto conn = std::make_shared<Conn>(*this, loop, std::move(socket));
  asio::post(loop.io, [conn = std::move(conn)] { conn->Start(); });
}

// Idle keep-alive connections are the cheapest to give back. Then a connection that has not
// completed its head: without that, clients that connect and send nothing would keep every new
// client out until their head limit passed, and again after every reconnect.
bool App::Server::MakeRoom() { return EvictOldest(&Loop::idle) || EvictOldest(&Loop::heads); }

template <class List>
bool App::Server::EvictOldest(List Loop::*list) {
  // Each loop's list is oldest first: compare the heads, then take the oldest one.
  Loop* chosen = nullptr;
  Clock::time_point oldest = Clock::time_point::max();
  for (auto& loop : loops) {
    std::lock_guard lock(loop->idle_mu);
    const List& l = (*loop).*list;
    if (!l.empty() && l.front().waiting_since < oldest) {
      oldest = l.front().waiting_since;
      chosen = loop.get();
    }
  }
  if (chosen == nullptr) return false;
  std::shared_ptr<Conn> victim;
  {
    std::lock_guard lock(chosen->idle_mu);
    List& l = (*chosen).*list;
    for (Conn& c : l) {
      victim = c.weak_from_this().lock();  // null while its destructor waits for this lock
      if (!victim) continue;
      c.evicted = true;
      c.waiting_in = nullptr;
      l.erase(l.iterator_to(c));
      break;
    }
  }
  if (!victim) return false;
  asio::post(chosen->io, [victim = std::move(victim)] { victim->Evict(); });
  return true;
}

void App::Server::Sweep(Loop& loop) {
  loop.sweep.expires_after(sweep_period);
  loop.sweep.async_wait([this, &loop](boost::system::error_code ec) {
    if (ec) return;
    const auto now = Clock::now();
    // Close never ends a connection on the spot (its pending operation does), so the list
    // stays intact while it is walked.
    for (Conn& c : loop.conns) c.Expire(now);
    Sweep(loop);
  });
}

void App::Server::DrainLoop(Loop& loop) {
  for (Conn& c : loop.conns) {
    if (!c.InFlight()) c.Close();
  }
}

void App::Server::ConnectionEnded() {
  if (--connections == 0 && draining) {
    std::lock_guard lock(mu);
    cv.notify_all();
  }
}

App::App(Config config)
    : Router(std::make_shared<Table>(), ""),
      config_(std::move(config)),
      server_(std::make_unique<Server>(*this)) {
  if (!config_.error_handler) config_.error_handler = DefaultErrorHandler;
  table_->error_handler = config_.error_handler;
  table_->trusted_proxies = config_.trusted_proxies;
  table_->reply_headers = config_.reply_headers;
  if (config_.metrics) (void)RequestsInFlight();  // scraped as 0 before the first request
}

App::~App() = default;

Result App::Listen(std::string_view address) {
  auto resolved = ResolveListenAddress(address);
  if (!resolved) return errors::Fail(resolved.error());

  Server& s = *server_;
  {
    std::lock_guard lock(s.mu);
    if (s.shutdown_requested) return {};
    if (!s.loops.empty()) return errors::Fail(errors::New("server already listening"));
    const unsigned count =
        config_.loops ? config_.loops : std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i) s.loops.push_back(std::make_unique<Server::Loop>());
    s.acceptor.emplace(s.loops[0]->io);
    // The first address that can be bound wins; otherwise the first failure is reported.
    std::optional<std::string> failure;
    for (const auto& host : resolved->hosts) {
      const tcp::endpoint endpoint(host, resolved->port);
      auto& acc = *s.acceptor;
      boost::system::error_code ec;
      const char* failed = nullptr;
      if (acc.open(endpoint.protocol(), ec); ec) {
        failed = "socket";
      } else if (acc.set_option(tcp::acceptor::reuse_address(true), ec), acc.bind(endpoint, ec);
                 ec) {
        failed = "bind";
      } else if (acc.listen(asio::socket_base::max_listen_connections, ec); ec) {
        failed = "listen";
      }
      if (failed == nullptr) {
        failure.reset();
        break;
      }
      if (!failure) failure = ListenErrorText(address, failed, ec);
      boost::system::error_code ignored;
      acc.close(ignored);
    }
    if (failure) {
      // Leave nothing behind, so that a later Listen can try again.
      s.acceptor.reset();
      s.loops.clear();
      return errors::Fail(errors::New(*failure));
    }
    s.backoff.emplace(s.loops[0]->io);
    s.limits = ParseLimits{config_.header_limit, config_.body_limit};
    s.max_connections = config_.max_connections ? config_.max_connections : DefaultMaxConnections();
    s.sweep_period = SweepPeriod(config_);
    s.running = true;
  }
  if (config_.metrics) {
    s.open_gauge = metrics::NewGaugeFunc({"http_connections_open", "Client connections open"}, {},
                                         [&s] { return static_cast<double>(s.connections.load()); });
    s.idle_gauge = metrics::NewGaugeFunc(
        {"http_connections_idle", "Kept-alive client connections waiting for a request"}, {}, [&s] {
          size_t idle = 0;
          for (auto& loop : s.loops) {
            std::lock_guard lock(loop->idle_mu);
            idle += loop->idle.size();
          }
          return static_cast<double>(idle);
        });
  }
  if (config_.on_listen) config_.on_listen(s.acceptor->local_endpoint().port());
  asio::post(s.loops[0]->io, [&s] { s.Accept(); });
  for (auto& loop : s.loops) s.Sweep(*loop);
  for (size_t i = 1; i < s.loops.size(); ++i) {
    Server::Loop& loop = *s.loops[i];
    loop.thread = std::thread([&loop] { loop.io.run(); });
  }
  s.loops[0]->io.run();
  for (size_t i = 1; i < s.loops.size(); ++i) s.loops[i]->thread.join();
  s.open_gauge = {};
  s.idle_gauge = {};
  return {};
}

Result App::ShutdownWithTimeout(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  Server& s = *server_;
  std::unique_lock lock(s.mu);
  s.shutdown_requested = true;
  if (!s.running) return {};
  if (!s.draining.exchange(true)) {
    asio::post(s.loops[0]->io, [&s] {
      boost::system::error_code ignored;
      s.acceptor->close(ignored);
      s.backoff->cancel();
    });
    for (auto& loop : s.loops) {
      asio::post(loop->io, [&s, &loop = *loop] { s.DrainLoop(loop); });
    }
  }
  if (!s.cv.wait_until(lock, deadline, [&s] { return s.connections == 0; })) {
    return errors::Fail(errors::New("context deadline exceeded"));
  }
  s.running = false;
  s.StopLoops();
  return {};
}

}  // namespace http
