#pragma once
// Reading one HTTP/1.x request from bytes, exactly as the server reads it: Beast's parser with
// the server's limits, plus the framing rules it leaves to its user (RFC 9112: a
// Transfer-Encoding must end in chunked, an HTTP/1.1 request has exactly one valid Host, empty
// lines before the request line are skipped). Free of Beast, so a fuzzer or a test can drive it.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "lib/http/http.hpp"

namespace http {

struct ParseLimits {
  size_t header_limit = 4096;                   // request line and header fields, in bytes
  size_t body_limit = size_t{4} * 1024 * 1024;  // decoded body, in bytes
};

// Why a request is refused: answered with this status, then the connection closes, since what
// follows on it can no longer be told apart from this request.
struct ParseFault {
  int status = 400;
  std::string message;
};

// One request, fed in pieces as they arrive. Make a new parser for each request.
class RequestParser {
 public:
  enum class State {
    kHead,   // the head is incomplete
    kBody,   // the head is complete and checked, the body is still arriving
    kDone,   // the whole request is here: Take it
    kFault,  // refused: see fault()
  };

  explicit RequestParser(ParseLimits limits = {});
  ~RequestParser();
  RequestParser(const RequestParser&) = delete;
  RequestParser& operator=(const RequestParser&) = delete;

  // Parses what it can of `bytes` and returns how many it used. Bytes it did not use are the
  // start of what it needs next: offer them again, with more appended, in the next call.
  // Bytes after the end of the request are never used (they begin the next one).
  size_t Feed(std::string_view bytes);

  State state() const;
  const ParseFault& fault() const;  // when state() is kFault

  // Valid once the head is complete.
  unsigned Version() const;      // 10 or 11
  bool KeepAlive() const;        // the connection may carry another request after this one
  bool ExpectsContinue() const;  // the client waits for "100 Continue" before sending the body

  // The request (method, target, headers, body; no peer address); once, when kDone.
  Request Take();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Everything known after parsing the one request at the start of `bytes`.
struct ParsedRequest {
  RequestParser::State state = RequestParser::State::kHead;  // kHead or kBody: more bytes needed
  size_t consumed = 0;  // bytes of `bytes` that belong to the request (when kDone)
  Request request{};    // when kDone
  ParseFault fault{};   // when kFault
  unsigned version = 11;
  bool keep_alive = false;
};

// Parses the request at the start of `bytes`, all of them offered at once.
ParsedRequest ParseRequest(std::string_view bytes, ParseLimits limits = {});

}  // namespace http
