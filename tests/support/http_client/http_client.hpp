#pragma once
// A small blocking HTTP/1.1 client over a loopback TCP socket, for end-to-end tests: sends a
// whole request or raw bytes and reads one reply at a time, so keep-alive can be observed.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http_client {

using HeaderField = std::pair<std::string, std::string>;

struct Reply {
  int status = 0;
  std::string reason;
  std::string version;  // "HTTP/1.1"
  std::vector<HeaderField> headers;
  std::string body;

  // First value of a header, case-insensitive; empty when absent.
  std::string_view Header(std::string_view name) const;
  bool Has(std::string_view name) const;
  // Every value of a header (e.g. Set-Cookie), in order.
  std::vector<std::string> All(std::string_view name) const;
};

class Client {
 public:
  // Connects to host:port (loopback addresses only). Reads give up after `timeout`.
  explicit Client(uint16_t port, std::string host = "127.0.0.1",
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
  ~Client();
  Client(Client&& other) noexcept;
  Client& operator=(Client&&) = delete;
  Client(const Client&) = delete;

  bool Connected() const { return fd_ >= 0; }
  // Writes the bytes as they are; false when the socket failed.
  bool SendRaw(std::string_view bytes);
  // Writes a request with Host and, when there is a body or a non-GET method, Content-Length.
  bool Send(std::string_view method, std::string_view target,
            const std::vector<HeaderField>& headers = {}, std::string_view body = {});
  // Reads one reply; `head_request` says the reply has no body whatever its headers say.
  // nullopt when the connection ends or times out before a whole reply arrived.
  std::optional<Reply> Read(bool head_request = false);
  // Send and Read in one.
  std::optional<Reply> Do(std::string_view method, std::string_view target,
                          const std::vector<HeaderField>& headers = {}, std::string_view body = {});
  // True when the server has closed its side (end of stream within `wait`).
  bool PeerClosed(std::chrono::milliseconds wait = std::chrono::seconds(2));
  void Close();

 private:
  // Fills the buffer until it holds at least n bytes; false on end of stream or error.
  bool Fill(size_t n);
  std::optional<std::string> ReadLine();

  int fd_ = -1;
  std::string host_;
  uint16_t port_ = 0;
  std::string buffer_;
};

}  // namespace http_client
