// Reading one request from bytes: the head, the framing rules and the chunked decoder. The first
// byte chooses where the input is cut into pieces; fed piece by piece, the parser must accept the
// same request, ending at the same byte, as with all bytes at once. A request it accepts obeys
// the framing rules it enforces.

#include <charconv>
#include <string>

#include "fuzz/input.hpp"
#include "lib/http/parse.hpp"
#include "lib/http/text.hpp"

namespace {

using State = http::RequestParser::State;

constexpr http::ParseLimits kLimits{4096, 64 * 1024};

size_t Count(const http::Request& req, std::string_view name) {
  size_t n = 0;
  for (const auto& [k, v] : req.headers) n += http::text::EqualFold(k, name) ? 1 : 0;
  return n;
}

std::string_view First(const http::Request& req, std::string_view name) {
  for (const auto& [k, v] : req.headers) {
    if (http::text::EqualFold(k, name)) return v;
  }
  return {};
}

struct Outcome {
  State state = State::kHead;
  http::Request request;  // when kDone
  size_t consumed = 0;    // when kDone
  int status = 0;         // when kFault
};

// Feeds the bytes in pieces of `step` (offering unused bytes again, as the server does).
Outcome FeedInPieces(std::string_view bytes, size_t step) {
  http::RequestParser parser(kLimits);
  std::string pending;
  size_t next = 0;
  while (parser.state() == State::kHead || parser.state() == State::kBody) {
    if (next >= bytes.size()) break;
    const size_t n = std::min(step, bytes.size() - next);
    pending.append(bytes.substr(next, n));
    next += n;
    const size_t used = parser.Feed(pending);
    FUZZ_CHECK(used <= pending.size());
    pending.erase(0, used);
  }
  Outcome out;
  out.state = parser.state();
  if (out.state == State::kDone) {
    out.request = parser.Take();
    out.consumed = next - pending.size();
  }
  if (out.state == State::kFault) out.status = parser.fault().status;
  return out;
}

bool Waiting(State s) { return s == State::kHead || s == State::kBody; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t step = 1 + data[0] % 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  const http::ParsedRequest whole = http::ParseRequest(bytes, kLimits);
  if (whole.state == State::kDone) {
    FUZZ_CHECK(whole.consumed <= bytes.size());
    const http::Request& req = whole.request;
    FUZZ_CHECK(req.body.size() <= kLimits.body_limit);
    FUZZ_CHECK(Count(req, "Host") <= 1);
    if (whole.version >= 11) FUZZ_CHECK(Count(req, "Host") == 1);
    if (Count(req, "Content-Length") > 0 && Count(req, "Transfer-Encoding") == 0) {
      const std::string_view text = http::text::Trim(First(req, "Content-Length"));
      uint64_t length = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
      FUZZ_CHECK(ec == std::errc() && length == req.body.size());
    }
    // What follows the request is the next one and parses on its own.
    (void)http::ParseRequest(bytes.substr(whole.consumed), kLimits);
  }
  if (whole.state == State::kFault) {
    FUZZ_CHECK(whole.fault.status >= 400 && whole.fault.status < 600);
  }

  // Either way the same request ends at the same byte. With every byte at hand a fault may show
  // before the head is complete, where the piecewise parser still waits for its end.
  const Outcome pieces = FeedInPieces(bytes, step);
  if (pieces.state == State::kDone || whole.state == State::kDone) {
    FUZZ_CHECK(pieces.state == whole.state);
    FUZZ_CHECK(pieces.consumed == whole.consumed);
    FUZZ_CHECK(pieces.request.method == whole.request.method);
    FUZZ_CHECK(pieces.request.target == whole.request.target);
    FUZZ_CHECK(pieces.request.headers == whole.request.headers);
    FUZZ_CHECK(pieces.request.body == whole.request.body);
  } else if (pieces.state == State::kFault && whole.state == State::kFault) {
    FUZZ_CHECK(pieces.status >= 400 && pieces.status < 600);
  } else {
    FUZZ_CHECK(Waiting(pieces.state) || Waiting(whole.state));
  }
  return 0;
}
