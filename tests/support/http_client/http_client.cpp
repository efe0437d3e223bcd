/*
 * Speaks HTTP/1.1 over one TCP socket and parses replies out of buffer_. Send composes a request
 * for SendRaw; Read takes lines through ReadLine and bodies through Fill, and erases just what it
 * used, so the start of a following reply waits for the next Read. The constructor reports no
 * error: a failed connect leaves fd_ at -1, and sends and reads then fail. After Read returns
 * nullopt, part of a reply may already be consumed, so the connection should not be used for
 * another.
 */
#include "tests/support/http_client/http_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace http_client {
namespace {

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values, which a plain char above 127 can be; hence the
    // casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Returns a view into the caller's text, which must outlive it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

// The view points into this reply's headers. An empty result can also mean an empty value; Has
// tells the two apart.
std::string_view Reply::Header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (EqualFold(k, name)) return v;
  }
  return {};
}

bool Reply::Has(std::string_view name) const {
  for (const auto& h : headers) {
    if (EqualFold(h.first, name)) return true;
  }
  return false;
}

std::vector<std::string> Reply::All(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : headers) {
    if (EqualFold(k, name)) out.push_back(v);
  }
  return out;
}

Client::Client(uint16_t port, std::string host, std::chrono::milliseconds timeout)
    : host_(std::move(host)), port_(port) {
  // A colon marks an IPv6 literal such as "::1". Names are not resolved: inet_pton rejects
  // "localhost", and the client ends up unconnected.
  const bool v6 = host_.find(':') != std::string::npos;
  fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  timeval tv{};
  // 1500 ms becomes 1 s and 500000 us. The limit holds for a single send or recv, not for a whole
  // reply, and zero means waiting without limit.
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  // Without this, small pieces sent by separate SendRaw calls could be held back until earlier
  // ones are acknowledged.
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Stays -1 when the address does not parse, so that case is closed like a refused connection.
  int rc = -1;
  if (v6) {
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_port = htons(port);
    if (::inet_pton(AF_INET6, host_.c_str(), &addr.sin6_addr) == 1) {
      rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
  } else {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (::inet_pton(AF_INET, host_.c_str(), &addr.sin_addr) == 1) {
      rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
  }
  if (rc != 0) Close();
}

Client::~Client() { Close(); }

// The source gets -1, or its destructor would close the descriptor taken over here. buffer_ moves
// along because it may hold unread bytes.
Client::Client(Client&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      host_(std::move(other.host_)),
      port_(other.port_),
      buffer_(std::move(other.buffer_)) {}

// Can be called repeatedly. buffer_ is kept, so a reply that has fully arrived can still be read
// afterwards.
void Client::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool Client::SendRaw(std::string_view bytes) {
  while (!bytes.empty()) {
    if (fd_ < 0) return false;
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test process.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // send may take only part: if 4 of 10 bytes went out, the loop goes on with the other 6.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool Client::Send(std::string_view method, std::string_view target,
                  const std::vector<HeaderField>& headers, std::string_view body) {
  std::string req;
  req.append(method).append(" ").append(target).append(" HTTP/1.1\r\n");
  bool has_host = false;
  bool has_length = false;
  for (const auto& [k, v] : headers) {
    has_host = has_host || EqualFold(k, "Host");
    // Either header from the caller suppresses the automatic length, so a test can frame the body
    // itself, even wrongly.
    has_length = has_length || EqualFold(k, "Content-Length") || EqualFold(k, "Transfer-Encoding");
    req.append(k).append(": ").append(v).append("\r\n");
  }
  if (!has_host)
    req.append("Host: ").append(host_).append(":").append(std::to_string(port_)).append("\r\n");
  // An empty POST still announces "Content-Length: 0"; an empty GET or HEAD announces nothing.
  if (!has_length && (!body.empty() || (method != "GET" && method != "HEAD"))) {
    req.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
  }
  req.append("\r\n").append(body);
  return SendRaw(req);
}

// n is the total wanted in buffer_, not an additional amount, so callers pass buffer_.size() + 1
// to ask for "anything more". It may read beyond n; the surplus stays buffered.
bool Client::Fill(size_t n) {
  char chunk[16384];
  while (buffer_.size() < n) {
    if (fd_ < 0) return false;
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    // Zero is end of stream; a time-out arrives here as an error. What was received before stays
    // in buffer_.
    if (got <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(got));
  }
  return true;
}

std::optional<std::string> Client::ReadLine() {
  for (;;) {
    const size_t eol = buffer_.find("\r\n");
    if (eol != std::string::npos) {
      std::string line = buffer_.substr(0, eol);
      buffer_.erase(0, eol + 2);
      return line;
    }
    if (!Fill(buffer_.size() + 1)) return std::nullopt;
  }
}

std::optional<Reply> Client::Read(bool head_request) {
  Reply reply;
  auto status_line = ReadLine();
  if (!status_line) return std::nullopt;
  // Interim replies (100 Continue) come before the real one.
  while (status_line->starts_with("HTTP/1.1 1") && !status_line->starts_with("HTTP/1.1 101")) {
    // Drops the interim reply's headers up to its blank line. A 101 is not skipped, since it is
    // the final answer to an upgrade request.
    while (true) {
      auto line = ReadLine();
      if (!line) return std::nullopt;
      if (line->empty()) break;
    }
    status_line = ReadLine();
    if (!status_line) return std::nullopt;
  }
  const size_t sp1 = status_line->find(' ');
  if (sp1 == std::string::npos) return std::nullopt;
  reply.version = status_line->substr(0, sp1);
  // atoi stops at the space after the number: "HTTP/1.1 404 Not Found" gives 404, with "Not Found"
  // as the reason.
  reply.status = std::atoi(status_line->c_str() + sp1 + 1);
  const size_t sp2 = status_line->find(' ', sp1 + 1);
  if (sp2 != std::string::npos) reply.reason = status_line->substr(sp2 + 1);
  for (;;) {
    auto line = ReadLine();
    if (!line) return std::nullopt;
    if (line->empty()) break;
    const size_t colon = line->find(':');
    if (colon == std::string::npos) return std::nullopt;
    reply.headers.emplace_back(line->substr(0, colon),
                               std::string(Trim(std::string_view(*line).substr(colon + 1))));
  }
  const bool bodyless =
      head_request || reply.status < 200 || reply.status == 204 || reply.status == 304;
  // Such replies may carry a Content-Length without a body; waiting for those bytes would last
  // until the time-out.
  if (bodyless) return reply;
  if (EqualFold(reply.Header("Transfer-Encoding"), "chunked")) {
    for (;;) {
      auto size_line = ReadLine();
      if (!size_line) return std::nullopt;
      // The size is hexadecimal and parsing stops at an extension: "1a;x=y" means 26 bytes.
      const size_t size = std::strtoul(size_line->c_str(), nullptr, 16);
      if (size == 0) {
        // Trailers are dropped, but must be consumed, or the next Read would take them for a
        // status line.
        while (true) {
          auto trailer = ReadLine();
          if (!trailer) return std::nullopt;
          if (trailer->empty()) break;
        }
        return reply;
      }
      // The 2 covers the CRLF after the data: for a chunk of 4, 6 bytes are awaited, 4 kept and 6
      // erased.
      if (!Fill(size + 2)) return std::nullopt;
      reply.body.append(buffer_, 0, size);
      buffer_.erase(0, size + 2);
    }
  }
  if (reply.Has("Content-Length")) {
    const size_t length =
        std::strtoul(std::string(reply.Header("Content-Length")).c_str(), nullptr, 10);
    if (!Fill(length)) return std::nullopt;
    reply.body = buffer_.substr(0, length);
    buffer_.erase(0, length);
    return reply;
  }
  // Neither length nor chunks: the body runs to the end of the connection.
  while (Fill(buffer_.size() + 1)) {
  }
  reply.body = std::move(buffer_);
  // A moved-from string has unspecified contents, so it is emptied explicitly.
  buffer_.clear();
  Close();
  return reply;
}

std::optional<Reply> Client::Do(std::string_view method, std::string_view target,
                                const std::vector<HeaderField>& headers, std::string_view body) {
  if (!Send(method, target, headers, body)) return std::nullopt;
  return Read(method == "HEAD");
}

bool Client::PeerClosed(std::chrono::milliseconds wait) {
  if (fd_ < 0) return true;
  // A fixed deadline keeps interruptions and arriving bytes from prolonging the wait.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  char chunk[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Polling first keeps recv from blocking for the socket's own, possibly longer, time-out.
    pollfd p{fd_, POLLIN, 0};
    const int rc = ::poll(&p, 1, static_cast<int>(left.count()));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return false;
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    // A reset counts as closed too.
    if (got == 0 || (got < 0 && errno == ECONNRESET)) return true;
    if (got < 0) return false;
    buffer_.append(chunk, static_cast<size_t>(got));  // unexpected bytes are kept for Read
  }
}

}  // namespace http_client
