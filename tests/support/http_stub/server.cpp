/*
 * Runs an HTTP server on a loopback port with one acceptor thread and one thread per connection.
 * Accept registers each connection it keeps and starts Serve, which reads a request through wire,
 * records it, calls the handler and writes the reply until either side ends the connection. mu_
 * guards the handler, the records and the open descriptors; the flags are atomic because they are
 * read without it. Shutdown relies on the order of steps in the destructor.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "lib/http/text.hpp"
#include "tests/support/http_stub/http_stub.hpp"
#include "tests/support/http_stub/wire.hpp"

namespace http_stub {

std::string_view Request::Header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (http::text::EqualFold(k, name)) return v;
  }
  return {};
}

std::string_view Request::Path() const {
  // Without a '?' find gives npos, and substr then takes the whole target.
  return std::string_view(target).substr(0, target.find('?'));
}

std::string Request::Query(std::string_view name) const {
  const size_t q = target.find('?');
  if (q == std::string::npos) return {};
  return wire::Param(std::string_view(target).substr(q + 1), name).value_or("");
}

std::string Request::Form(std::string_view name) const {
  return wire::Param(body, name).value_or("");
}

// Tells a parameter sent empty from one not sent, which Form reports alike.
bool Request::HasForm(std::string_view name) const { return wire::Param(body, name).has_value(); }

Reply Reply::Json(int status, std::string body) {
  return Reply{status, {{"Content-Type", "application/json"}}, std::move(body)};
}

Reply Reply::Text(int status, std::string body) {
  return Reply{status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::move(body)};
}

Server::Server(Handler handler) : handler_(std::move(handler)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The port stays 0, so the system picks a free one; getsockname then tells which.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(listener_);
    listener_ = -1;
    return;  // port() stays 0 and every connection attempt fails
  }
  port_ = ntohs(addr.sin_port);
  // Started last, when listener_ and port_ are set. The socket is already listening, so clients
  // can connect as soon as the constructor returns.
  acceptor_ = std::thread([this] { Accept(); });
}

Server::~Server() {
  // Set before the shutdown, so that Accept, woken by an error, sees it and returns.
  stopping_ = true;
  if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);  // wakes accept()
  // Once the acceptor has ended, no connection thread can be added, so connections_ can be walked
  // below without the lock.
  if (acceptor_.joinable()) acceptor_.join();
  {
    std::lock_guard lock(mu_);
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);  // wakes reads, hung ones included
  }
  // mu_ must be free here, since Serve takes it on its way out. A handler still running delays the
  // end until it returns.
  for (auto& t : connections_) t.join();
  if (listener_ >= 0) ::close(listener_);
}

std::string Server::BaseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

void Server::SetHandler(Handler handler) {
  std::lock_guard lock(mu_);
  handler_ = std::move(handler);
}

void Server::Hang(bool on) { hang_ = on; }

std::vector<Request> Server::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

void Server::Record(bool on) { record_ = on; }

void Server::ClearRequests() {
  std::lock_guard lock(mu_);
  requests_.clear();
}

void Server::Accept() {
  for (;;) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    std::lock_guard lock(mu_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    // Listed and started under one lock, so Serve cannot try to remove the descriptor before it is
    // in the list.
    open_fds_.push_back(fd);
    connections_.emplace_back([this, fd] { Serve(fd); });
  }
}

void Server::Serve(int fd) {
  std::string buffer;
  while (auto request = wire::ReadRequest(fd, buffer)) {
    Handler handler;
    {
      std::lock_guard lock(mu_);
      if (record_) requests_.push_back(*request);
      // The copy lets the handler run without mu_: it may call back into the server, and slow
      // handlers do not block other connections. Handlers can thus run concurrently and must guard
      // their own state.
      handler = handler_;
    }
    if (hang_) {
      // Reads on merely to notice the end of the connection; these later requests are not
      // recorded. Switching the hang off does not revive a connection already in this loop.
      while (wire::ReadRequest(fd, buffer)) {
      }
      break;  // the peer gave up, or the server is ending
    }
    Reply reply = Reply::Text(404, "no handler");
    try {
      if (handler) reply = handler(*request);
    } catch (const std::exception& e) {
      // An exception leaving the thread would end the whole process, so it becomes a 500 the test
      // can see.
      reply = Reply::Text(500, std::string("stub handler threw: ") + e.what());
    }
    const bool close = http::text::EqualFold(request->Header("Connection"), "close");
    if (!wire::WriteAll(fd, wire::Serialize(reply, close)) || close) break;
  }
  std::lock_guard lock(mu_);
  // Removed before closing, under the lock: otherwise the destructor could shut down a number the
  // system has already given to another socket.
  std::erase(open_fds_, fd);
  ::close(fd);
}

}  // namespace http_stub
