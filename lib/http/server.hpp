#pragma once
// The HTTP server's parts (internal to the framework): event loops, the connections each loop
// serves, and the acceptor that hands new connections to the loops in turn.

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/intrusive/list.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib/http/http.hpp"
#include "lib/http/parse.hpp"
#include "lib/metrics/metrics.hpp"

namespace http {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// A reply ready for the wire: the head, then the body from memory or from a file.
struct Outgoing {
  std::string head;
  std::string body;
  std::shared_ptr<const std::string> shared;  // instead of body: cached file content
  FileRegion file;                            // instead of either: straight from disk
  bool close = false;                         // the connection ends after this reply
};

// The reply's head for the wire and its body unless it is a HEAD request.
Outgoing Serialize(Response&& r, unsigned version, bool keep_alive, bool head_only);

// "host:port" as Listen takes it: the host's IPv4 addresses and the port.
struct ListenAddress {
  std::vector<asio::ip::address_v4> hosts;
  unsigned short port = 0;
};
errors::Result<ListenAddress> ResolveListenAddress(std::string_view address);

struct App::Server {
  class Conn;
  struct Loop;

  explicit Server(App& a);
  ~Server();

  void Accept();
  void Admit(Loop& loop, tcp::socket socket);
  // Gives up one connection for a new one: the one idle longest, else the one that has waited
  // longest for its request head to complete, on any loop; false when there is neither.
  bool MakeRoom();
  template <class List>
  bool EvictOldest(List Loop::*list);
  void Sweep(Loop& loop);
  void DrainLoop(Loop& loop);
  void ConnectionEnded();
  void StopLoops();

  App& app;
  ParseLimits limits;
  size_t max_connections = 0;
  std::chrono::milliseconds sweep_period{1000};
  std::mutex mu;
  std::condition_variable cv;
  bool running = false;             // under mu
  bool shutdown_requested = false;  // under mu
  std::atomic<bool> draining{false};
  std::atomic<size_t> connections{0};
  std::vector<std::unique_ptr<Loop>> loops;
  // On loops[0]; declared after loops, so destroyed before them.
  std::optional<tcp::acceptor> acceptor;
  std::optional<asio::steady_timer> backoff;
  size_t next_loop = 0;  // acceptor's
  // Read by scrapes while the loops serve; declared last, so gone before the loops.
  metrics::GaugeFunc open_gauge;
  metrics::GaugeFunc idle_gauge;
};

using Hook = boost::intrusive::list_member_hook<>;

// Connections of a loop are touched only on that loop's thread, except through Evict.
class App::Server::Conn : public std::enable_shared_from_this<Conn> {
 public:
  Conn(Server& server, Loop& loop, tcp::socket socket);
  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  void Start();
  void Close();
  // A request has been read whole or in part and its reply is not yet written: shutdown waits.
  bool InFlight() const;
  // Closes the connection when its current time limit has passed.
  void Expire(Clock::time_point now);
  // Closes the connection if it is still idle or reading a head, as when the eviction chose it.
  void Evict();

  Hook loop_hook;  // Loop::conns
  // The two lists of connections that may be evicted (see MakeRoom), under Loop::idle_mu.
  Hook wait_hook;  // in waiting_in
  using WaitList =
      boost::intrusive::list<Conn, boost::intrusive::member_hook<Conn, Hook, &Conn::wait_hook>>;
  WaitList* waiting_in = nullptr;   // Loop::idle, Loop::heads or none
  Clock::time_point waiting_since;  // when it entered that list
  bool evicted = false;

 private:
  enum class Phase { kHead, kBody, kHandling, kWriting, kIdle, kLinger, kClosed };

  // Unconsumed input; released while the connection is idle.
  class InBuffer {
   public:
    std::string_view Data() const { return {data_.get() + begin_, end_ - begin_}; }
    bool Empty() const { return begin_ == end_; }
    void Consume(size_t n);
    asio::mutable_buffer Prepare(size_t n);
    void Commit(size_t n) { end_ += n; }
    void Release();

   private:
    std::unique_ptr<char[]> data_;
    size_t capacity_ = 0, begin_ = 0, end_ = 0;
  };

  void ReadRequest();
  void Parse();
  void ReadMore();
  void SendContinue();
  void OnRequest();
  void Fault(const ParseFault& fault);
  void Write(Outgoing out);
  void WriteSome();
  void SendFileSome();
  void OnWritten();
  void Idle();
  bool EnterWaitList(WaitList& list);  // false (and not listed) once the server drains
  bool LeaveWaitList();                // false when the eviction chose this connection
  void Linger();
  void Drain();
  void Deadline(std::chrono::milliseconds limit) { deadline_ = Clock::now() + limit; }
  bool Closed() const { return phase_ == Phase::kClosed; }

  Server& server_;
  Loop& loop_;
  tcp::socket socket_;
  std::string remote_ip_;
  Phase phase_ = Phase::kHead;
  Clock::time_point deadline_ = Clock::time_point::max();
  InBuffer in_;
  std::optional<RequestParser> parser_;
  Outgoing out_;
  size_t written_ = 0;  // of out_'s head and memory body
  uint64_t file_sent_ = 0;
  bool lingering_ = false;  // answered a refused request: drain, then close
};

// One event loop with its thread and its connections.
struct App::Server::Loop {
  using ConnList =
      boost::intrusive::list<Conn, boost::intrusive::member_hook<Conn, Hook, &Conn::loop_hook>>;

  // Declared before io, so they outlive the connections io's pending handlers still hold.
  ConnList conns;
  std::mutex idle_mu;
  Conn::WaitList idle;   // kept alive between requests, oldest first, under idle_mu
  Conn::WaitList heads;  // reading a request head, oldest first, under idle_mu
  asio::io_context io{1};
  asio::steady_timer sweep{io};
  std::thread thread;
};

}  // namespace http
