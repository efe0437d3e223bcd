// RequestID: the id that follows one request through the reply and every log line it causes.

#include <fmt/format.h>

#include <random>

#include "lib/http/http.hpp"
#include "lib/log/log.hpp"

namespace http {
namespace {

bool WellFormed(std::string_view id) {
  if (id.empty() || id.size() > kMaxRequestIdLength) return false;
  for (const char ch : id) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                    (ch >= '0' && ch <= '9') || ch == '.' || ch == '_' || ch == '-';
    if (!ok) return false;
  }
  return true;
}

// 128 random bits as 32 hexadecimal characters. An id needs to be unique, not secret, so a
// per-thread generator seeded from the kernel is enough and costs no system call per request.
std::string NewRequestId() {
  thread_local std::mt19937_64 gen{[] {
    std::random_device source;
    return (static_cast<uint64_t>(source()) << 32) ^ source();
  }()};
  return fmt::format("{:016x}{:016x}", gen(), gen());
}

}  // namespace

bool ValidRequestId(std::string_view id) { return WellFormed(id); }

Handler RequestID() {
  return [](Ctx& c) -> Result {
    const std::string_view sent = c.Get(kRequestIdHeader);
    logging::Context context{WellFormed(sent) ? std::string(sent) : NewRequestId()};
    c.Set(kRequestIdHeader, context.request_id);
    const logging::ScopedContext scoped(&context);
    return c.Next();
  };
}

}  // namespace http
