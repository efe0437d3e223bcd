#pragma once
// One client connection to an SMTP server: reply reading and command writing with time
// limits, and the switch to TLS. Closed by its destructor on every path.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "lib/errors/errors.hpp"
#include "lib/smtp/reply.hpp"

namespace smtp {

// What a step's error wraps when its limit passed.
extern const errors::Error ErrTimedOut;

class Conn {
 public:
  Conn();
  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  errors::Status Connect(std::string_view host, uint16_t port, std::chrono::milliseconds limit);
  // `what` names the step in the error: "smtp: <what>: timed out after <n> ms".
  errors::Result<Reply> ReadReply(std::string_view what, std::chrono::milliseconds limit);
  errors::Status Write(std::string_view what, std::string_view data,
                       std::chrono::milliseconds limit);
  // TLS handshake verifying the certificate chain against ca_file (empty: the system's store)
  // and the certificate's name or address against host.
  errors::Status StartTLS(std::string_view host, const std::string& ca_file,
                          std::chrono::milliseconds limit);
  bool UnderTLS() const noexcept;
  void Close() noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace smtp
