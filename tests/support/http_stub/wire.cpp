/*
 * Converts between socket bytes and the stub's Request and Reply, and looks up URL-encoded
 * parameters. The caller owns the buffer and must pass the same one for every ReadRequest on a
 * connection, because bytes read past one request belong to the next. ReadRequest answers nullopt
 * both for a closed connection and for malformed input; the stream position is then undefined, so
 * reading should stop there.
 */
#include "tests/support/http_stub/wire.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>

#include "lib/http/text.hpp"

namespace http_stub::wire {
namespace {

// Bounds the bytes buffered while no line end is found. It applies per line, and is checked before
// a read, so one more chunk of up to 16 KiB can exceed it.
constexpr size_t kHeadLimit = 64 * 1024;

bool Fill(int fd, std::string& buffer) {
  char chunk[16384];
  for (;;) {
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(got));
    return true;
  }
}

// Takes the next CRLF-terminated line off the front of the buffer, reading as needed.
std::optional<std::string> Line(int fd, std::string& buffer) {
  for (;;) {
    if (const size_t eol = buffer.find("\r\n"); eol != std::string::npos) {
      std::string line = buffer.substr(0, eol);
      buffer.erase(0, eol + 2);
      return line;
    }
    if (buffer.size() > kHeadLimit || !Fill(fd, buffer)) return std::nullopt;
  }
}

// Appends to out instead of replacing it, so ReadChunked can gather a body over several calls. On
// failure out is untouched and the partial bytes stay buffered.
bool Take(int fd, std::string& buffer, size_t n, std::string& out) {
  while (buffer.size() < n) {
    if (!Fill(fd, buffer)) return false;
  }
  out.append(buffer, 0, n);
  buffer.erase(0, n);
  return true;
}

// For "4", "abcd", "2", "ef", "0" and a blank line, each ended by CRLF, the body becomes "abcdef".
bool ReadChunked(int fd, std::string& buffer, std::string& body) {
  for (;;) {
    auto size_line = Line(fd, buffer);
    if (!size_line) return false;
    const size_t size = std::strtoul(size_line->c_str(), nullptr, 16);
    if (size == 0) break;
    // Receives the CRLF that closes the chunk's data, which must not reach the body or the next
    // size line.
    std::string crlf;
    if (!Take(fd, buffer, size, body) || !Take(fd, buffer, 2, crlf)) return false;
  }
  for (;;) {  // trailers
    auto trailer = Line(fd, buffer);
    if (!trailer) return false;
    if (trailer->empty()) return true;
  }
}

}  // namespace

std::optional<Request> ReadRequest(int fd, std::string& buffer) {
  auto request_line = Line(fd, buffer);
  if (!request_line) return std::nullopt;
  Request request;
  const size_t sp1 = request_line->find(' ');
  // With no first space, sp1 + 1 wraps to 0; the search is still well defined, and the next line
  // rejects the request.
  const size_t sp2 = request_line->find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos) return std::nullopt;
  request.method = request_line->substr(0, sp1);
  // In "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters from 4.
  request.target = request_line->substr(sp1 + 1, sp2 - sp1 - 1);
  for (;;) {
    auto line = Line(fd, buffer);
    if (!line) return std::nullopt;
    if (line->empty()) break;
    const size_t colon = line->find(':');
    if (colon == std::string::npos) return std::nullopt;
    request.headers.emplace_back(
        line->substr(0, colon),
        std::string(http::text::Trim(std::string_view(*line).substr(colon + 1))));
  }
  // Such a client may hold its body back until it sees this interim reply, so it must go out
  // before the body is read.
  if (http::text::EqualFold(request.Header("Expect"), "100-continue") &&
      !WriteAll(fd, "HTTP/1.1 100 Continue\r\n\r\n")) {
    return std::nullopt;
  }
  // Chunked framing wins over a Content-Length. With neither header the body is empty, and what
  // follows counts as the next request.
  if (http::text::EqualFold(request.Header("Transfer-Encoding"), "chunked")) {
    if (!ReadChunked(fd, buffer, request.body)) return std::nullopt;
  } else if (const auto length = request.Header("Content-Length"); !length.empty()) {
    if (!Take(fd, buffer, std::strtoul(std::string(length).c_str(), nullptr, 10), request.body))
      return std::nullopt;
  }
  return request;
}

// False may come after part of the bytes went out, so the connection cannot carry another reply.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string Serialize(const Reply& reply, bool close) {
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Stub\r\n";
  for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
  if (close) out += "Connection: close\r\n";
  if (!reply.chunked) {
    return out + "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n" + reply.body;
  }
  // Chunks of at most 4 bytes, so that a reader cannot know the length before the end.
  out += "Transfer-Encoding: chunked\r\n\r\n";
  for (size_t at = 0; at < reply.body.size(); at += 4) {
    const std::string chunk = reply.body.substr(at, 4);
    // Chunk sizes are hexadecimal; decimal digits serve here only because no chunk exceeds 4
    // bytes. Sizes of 10 or more would need real conversion. "abcdef" goes out as chunks of 4 and
    // 2.
    out += std::to_string(chunk.size()) + "\r\n" + chunk + "\r\n";
  }
  return out + "0\r\n\r\n";
}

// The first match wins, and names are decoded before comparing. In "a=1&b=x+y", b gives "x y".
std::optional<std::string> Param(std::string_view pairs, std::string_view name) {
  while (!pairs.empty()) {
    const size_t amp = pairs.find('&');
    const std::string_view pair = pairs.substr(0, amp);
    const size_t eq = pair.find('=');
    if (http::text::Unescape(pair.substr(0, eq), true) == name) {
      // A bare name without '=' counts as present with an empty value, unlike the nullopt for an
      // absent one.
      return eq == std::string_view::npos ? std::string()
                                          : http::text::Unescape(pair.substr(eq + 1), true);
    }
    if (amp == std::string_view::npos) break;
    pairs.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

}  // namespace http_stub::wire
