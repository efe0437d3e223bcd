#include "lib/http/parse.hpp"

#include <algorithm>
#include <boost/beast/http.hpp>
#include <limits>
#include <vector>

#include "lib/http/text.hpp"

namespace http {
namespace {

namespace bhttp = boost::beast::http;

bool KnownMethod(std::string_view m) {
  static constexpr std::string_view kMethods[] = {"GET",     "HEAD",    "POST",  "PUT",  "DELETE",
                                                  "CONNECT", "OPTIONS", "TRACE", "PATCH"};
  return std::find(std::begin(kMethods), std::end(kMethods), m) != std::end(kMethods);
}

// uri-host [ ":" port ] (RFC 3986): reg-name, IPv4 or bracketed IP literal characters.
bool ValidHost(std::string_view host) {
  static constexpr std::string_view kAllowed =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~%!$&'()*+,;=:[]";
  return host.find_first_not_of(kAllowed) == std::string_view::npos;
}

// The transfer codings of every Transfer-Encoding field, in order, lower case.
std::vector<std::string> Codings(const bhttp::request<bhttp::string_body>& msg) {
  std::vector<std::string> out;
  auto [it, end] = msg.equal_range(bhttp::field::transfer_encoding);
  for (; it != end; ++it) {
    std::string_view rest = it->value();
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      const std::string_view item = text::Trim(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      if (!item.empty()) out.push_back(text::ToLower(item));
    }
  }
  return out;
}

}  // namespace

struct RequestParser::Impl {
  bhttp::request_parser<bhttp::string_body> parser;
  size_t header_limit = 0;
  State state = State::kHead;
  ParseFault fault;
  unsigned version = 11;
  bool keep_alive = false;
  bool expects_continue = false;
  // The head's fields as checked. Beast files trailer fields among them, and trailer fields are
  // no header fields: a client could add a Host or a Cookie after the body.
  std::vector<HeaderField> head_fields;

  void Fail(int status, std::string message) {
    state = State::kFault;
    fault = ParseFault{status, std::move(message)};
  }

  void Fail(const boost::system::error_code& ec) {
    if (ec == bhttp::error::header_limit) return Fail(431, std::string(ReasonText(431)));
    if (ec == bhttp::error::body_limit) return Fail(413, std::string(ReasonText(413)));
    Fail(400, ec.message());
  }

  // The rules Beast leaves to its user, checked once the head is complete.
  void CheckHead() {
    const auto& msg = parser.get();
    version = msg.version();
    keep_alive = msg.keep_alive();
    if (!KnownMethod(msg.method_string())) return Fail(501, std::string(ReasonText(501)));
    const size_t hosts = msg.count(bhttp::field::host);
    if (hosts == 0 && version >= 11) return Fail(400, "missing Host header");
    if (hosts > 1) return Fail(400, "too many Host headers");
    if (hosts == 1 && !ValidHost(msg[bhttp::field::host])) return Fail(400, "bad Host header");
    if (msg.count(bhttp::field::transfer_encoding) > 0) {
      // Unless the last coding is chunked the body's end is unknown, and reading on would take
      // the body for the next request: refuse the request and the connection.
      const std::vector<std::string> codings = Codings(msg);
      if (version < 11 || codings.empty() || codings.back() != "chunked" ||
          std::count(codings.begin(), codings.end(), "chunked") > 1) {
        return Fail(400, "bad transfer encoding");
      }
      // Framed correctly, but compressed with a coding nothing here decodes.
      if (codings.size() > 1) return Fail(501, std::string(ReasonText(501)));
    }
    head_fields.reserve(8);
    for (const auto& f : msg) head_fields.emplace_back(f.name_string(), f.value());
    state = State::kBody;
    // Until here Beast stopped after the head, so that it was checked alone; the body may now
    // be read in one go.
    parser.eager(true);
    expects_continue =
        !parser.is_done() && text::EqualFold(msg[bhttp::field::expect], "100-continue");
  }
};

RequestParser::RequestParser(ParseLimits limits) : impl_(std::make_unique<Impl>()) {
  impl_->header_limit = limits.header_limit;
  impl_->parser.header_limit(static_cast<std::uint32_t>(
      std::min<size_t>(limits.header_limit, std::numeric_limits<std::uint32_t>::max())));
  impl_->parser.body_limit(limits.body_limit);
  impl_->parser.eager(false);
}

RequestParser::~RequestParser() = default;

size_t RequestParser::Feed(std::string_view bytes) {
  Impl& s = *impl_;
  size_t used = 0;
  if (!s.parser.got_some()) {
    // Clients may send an empty line after a body; it is not the start of a request.
    while (used < bytes.size() && (bytes[used] == '\r' || bytes[used] == '\n')) ++used;
  }
  while (used < bytes.size() && (s.state == State::kHead || s.state == State::kBody)) {
    boost::system::error_code ec;
    const size_t n =
        s.parser.put(boost::asio::const_buffer(bytes.data() + used, bytes.size() - used), ec);
    used += n;
    // Beast stops after the head while it is unchecked (not eager), so it is checked alone.
    if (s.state == State::kHead && s.parser.is_header_done()) s.CheckHead();
    if (s.state == State::kFault) break;
    if (ec == bhttp::error::need_more) {
      // Beast bounds the head itself, but not a chunk's header or the trailer.
      if (bytes.size() - used > s.header_limit) {
        s.state == State::kHead ? s.Fail(431, std::string(ReasonText(431)))
                                : s.Fail(400, "bad chunk");
      }
      break;
    }
    if (ec) {
      s.Fail(ec);
      break;
    }
    if (s.state == State::kBody && s.parser.is_done()) s.state = State::kDone;
    if (n == 0) break;
  }
  return used;
}

RequestParser::State RequestParser::state() const { return impl_->state; }
const ParseFault& RequestParser::fault() const { return impl_->fault; }
unsigned RequestParser::Version() const { return impl_->version; }
bool RequestParser::KeepAlive() const { return impl_->keep_alive; }
bool RequestParser::ExpectsContinue() const {
  return impl_->expects_continue && impl_->state == State::kBody;
}

Request RequestParser::Take() {
  auto msg = impl_->parser.release();
  Request request;
  request.method = msg.method_string();
  request.target = msg.target();
  request.headers = std::move(impl_->head_fields);
  request.body = std::move(msg.body());
  return request;
}

ParsedRequest ParseRequest(std::string_view bytes, ParseLimits limits) {
  RequestParser parser(limits);
  ParsedRequest out;
  out.consumed = parser.Feed(bytes);
  out.state = parser.state();
  if (out.state != RequestParser::State::kHead) {
    out.version = parser.Version();
    out.keep_alive = parser.KeepAlive();
  }
  if (out.state == RequestParser::State::kDone) out.request = parser.Take();
  if (out.state == RequestParser::State::kFault) out.fault = parser.fault();
  return out;
}

}  // namespace http
