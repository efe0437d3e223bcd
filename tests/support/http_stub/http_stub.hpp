#pragma once
// A tiny HTTP/1.1 server for tests, standing in for a remote service: it listens on a free
// loopback port, hands every request to the test's handler on a thread of its own (one per
// connection, keep-alive honoured), records what it received, and can be told to hang.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace http_stub {

using Field = std::pair<std::string, std::string>;

struct Request {
  std::string method;
  std::string target;  // as sent: path and query
  std::vector<Field> headers;
  std::string body;  // decoded when it came in chunks

  std::string_view Header(std::string_view name) const;  // first match, case-insensitive
  std::string_view Path() const;                         // the target up to '?'
  // A query parameter, percent- and plus-decoded; empty when absent.
  std::string Query(std::string_view name) const;
  // A parameter of an application/x-www-form-urlencoded body; empty when absent.
  std::string Form(std::string_view name) const;
  bool HasForm(std::string_view name) const;
};

struct Reply {
  int status = 200;
  std::vector<Field> headers;  // Content-Length is added, or Transfer-Encoding when chunked
  std::string body;
  bool chunked = false;  // sent in small chunks with no length ahead

  static Reply Json(int status, std::string body);
  static Reply Text(int status, std::string body);
};

using Handler = std::function<Reply(const Request&)>;

class Server {
 public:
  // Without a handler every request gets 404.
  explicit Server(Handler handler = {});
  ~Server();  // ends every connection, hung ones included, and joins the threads
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  uint16_t port() const noexcept { return port_; }
  std::string BaseURL() const;  // "http://127.0.0.1:<port>"

  void SetHandler(Handler handler);
  // While on, requests are read and recorded but never answered; the connection stays open
  // until the client gives up or the server ends.
  void Hang(bool on);

  // While off, requests are not kept (a long-running fake); on by default.
  void Record(bool on);

  std::vector<Request> Requests() const;
  void ClearRequests();

 private:
  void Accept();
  void Serve(int fd);

  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> hang_{false};
  std::atomic<bool> record_{true};
  mutable std::mutex mu_;
  Handler handler_;
  std::vector<Request> requests_;
  std::vector<int> open_fds_;
  std::list<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace http_stub
