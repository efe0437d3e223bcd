// The head of a reply as it goes on the wire.

#include <fmt/format.h>

#include <ctime>

#include "lib/http/server.hpp"
#include "lib/http/table.hpp"
#include "lib/http/text.hpp"

namespace http {
namespace {

// The Date header value, formatted once per second per thread.
const std::string& DateNow() {
  // The cached text belongs to one thread, so it needs no lock. The returned reference stays good
  // only until a later call on that thread rewrites it, so copy it at once.
  thread_local std::time_t last = 0;
  thread_local std::string text;
  const std::time_t now = std::time(nullptr);
  if (now != last) {
    last = now;
    text = text::HttpDate(now);
  }
  return text;
}

// Serialize decides these four itself; a copy set by a handler would repeat or contradict its
// framing, so it is dropped whatever its case.
bool SkippedHeader(std::string_view name) {
  return text::EqualFold(name, "Content-Length") || text::EqualFold(name, "Transfer-Encoding") ||
         text::EqualFold(name, "Connection") || text::EqualFold(name, "Date");
}

}  // namespace

Outgoing Serialize(Response&& r, unsigned version, bool keep_alive, bool head_only) {
  Outgoing out;
  out.close = !keep_alive;
  const bool bodyless = Bodyless(r.status);
  std::string& h = out.head;
  h.reserve(128 + r.headers.size() * 48);
  fmt::format_to(std::back_inserter(h), "HTTP/1.{} {} {}\r\n", version == 10 ? 0 : 1, r.status,
                 ReasonText(r.status));
  for (const auto& [k, v] : r.headers) {
    if (SkippedHeader(k)) continue;
    h.append(k).append(": ").append(v).append("\r\n");
  }
  h.append("Date: ").append(DateNow()).append("\r\n");
  // A HEAD reply still announces the size its body would have had. BodySize is read here, before
  // the body is moved out below.
  if (!bodyless) fmt::format_to(std::back_inserter(h), "Content-Length: {}\r\n", r.BodySize());
  if (!keep_alive) {
    h.append("Connection: close\r\n");
  } else if (version == 10) {
    // HTTP/1.1 connections persist by default, so only a 1.0 client has to be told.
    h.append("Connection: keep-alive\r\n");
  }
  h.append("\r\n");
  if (!head_only && !bodyless) {
    // One source is moved, a file region before a shared body before the string; for HEAD and
    // bodyless statuses all three stay empty.
    if (r.file_region.file) {
      out.file = std::move(r.file_region);
    } else if (r.file_body) {
      out.shared = std::move(r.file_body);
    } else {
      out.body = std::move(r.body);
    }
  }
  return out;
}

}  // namespace http
