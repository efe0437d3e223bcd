#pragma once
// A small web framework: an application with an ordered list of middleware and routes,
// a request context, JSON and file replies, and an HTTP/1.1 server over Asio/Beast.
// Nothing in this header depends on Beast, so code that registers routes compiles fast.

#include <any>
#include <array>
#include <boost/json/fwd.hpp>
#include <boost/json/object.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/errors/errors.hpp"

namespace http {

class Ctx;
class Group;
using Result = errors::Status;
// A handler or middleware: a middleware calls c.Next() and returns what it returned.
using Handler = std::function<Result(Ctx&)>;
// Answers an error that a handler returned or the framework detected.
using ErrorHandler = std::function<Result(Ctx&, const errors::Error&)>;

// The framework's own errors (routing, request faults, static files) carry their status as code.
errors::Error StatusError(int status, std::string message);
// The HTTP status an error stands for: the status it carries, or 500.
int StatusOf(const errors::Error& err);
// Standard reason text of a status ("Not Found"), empty when unknown.
std::string_view ReasonText(int status);

struct Cookie {
  std::string name{};
  std::string value{};
  std::string path = "/";
  std::string domain{};
  std::chrono::system_clock::time_point expires{};  // written when set
  int max_age = 0;                                  // written when positive
  bool secure = false;
  bool http_only = false;
  std::string same_site{};  // "Lax", "Strict", "None" or empty
};

// One header field of a request or reply.
using HeaderField = std::pair<std::string, std::string>;

// The request as the server parsed it; also the input of App::Test.
struct Request {
  std::string method{};  // as sent, e.g. "GET"
  std::string target{};  // path and query as sent, e.g. "/api/v1/langs?lang_id=2"
  std::vector<HeaderField> headers{};
  std::string body{};
  std::string remote_ip{};  // peer address
};

// An IP network: a single address or a CIDR range, IPv4 held as IPv4-mapped IPv6.
struct Network {
  std::array<uint8_t, 16> bytes{};
  int prefix = 128;  // leading bits that must match
};
// "10.0.0.0/8", "192.0.2.7", "2001:db8::/32", "::1"; nothing when the text is not one.
std::optional<Network> ParseNetwork(std::string_view text);
// The address a request came from: the peer, or, when the peer is one of the trusted proxies,
// the last address of X-Forwarded-For (its values in header order) that is not a trusted proxy.
// The result is in canonical text form (IPv4 dotted, IPv6 compressed).
std::string ClientAddress(std::string_view peer, std::span<const std::string_view> forwarded,
                          std::span<const Network> trusted);

// The origin of an http or https URL ("https://shop.example:8443"): scheme and authority
// lower-cased, the scheme's default port dropped; empty when the text is no such URL.
std::string OriginOf(std::string_view url);
// Whether a browser sent the request from a page of another origin: Sec-Fetch-Site is
// "cross-site" or "same-site", or Origin names neither the request's Host (host and port) nor
// `own_origin` ("null" and malformed values included). Neither header present: false.
bool FromOtherOrigin(const Ctx& c, std::string_view own_origin);

// An open file whose descriptor closes with its last holder.
class OpenFile {
 public:
  explicit OpenFile(int fd) noexcept : fd_(fd) {}
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const noexcept { return fd_; }

 private:
  int fd_;
};

// Bytes of an open file sent as a reply body straight from disk, never held in memory.
struct FileRegion {
  std::shared_ptr<const OpenFile> file{};
  uint64_t offset = 0;
  uint64_t length = 0;
};

struct Response {
  int status = 200;
  std::vector<HeaderField> headers{};
  // The body is the first of these that is set: file_region, file_body, body.
  std::string body{};
  // A file's content kept in memory by the file cache (see SendFile).
  std::shared_ptr<const std::string> file_body{};
  FileRegion file_region{};  // set when file_region.file is

  uint64_t BodySize() const;

  std::string_view Header(std::string_view name) const;  // first match, case-insensitive
};

class Ctx {
 public:
  Ctx(const Request& request, class Router& router);
  Ctx(const Ctx&) = delete;
  Ctx& operator=(const Ctx&) = delete;

  // --- request ---
  std::string_view Method() const { return request_.method; }
  // The path without the query, as sent (not percent-decoded).
  std::string_view Path() const { return path_; }
  // First value of a query parameter, percent-decoded; `def` when absent.
  std::string Query(std::string_view key, std::string_view def = {}) const;
  // Request header, case-insensitive; `def` when absent.
  std::string_view Get(std::string_view header, std::string_view def = {}) const;
  // Cookie value from the Cookie header; `def` when absent.
  std::string Cookies(std::string_view name, std::string_view def = {}) const;
  std::string_view Body() const { return request_.body; }
  std::string_view IP() const { return request_.remote_ip; }
  // The client's address: IP(), or what trusted proxies forwarded (see ClientAddress).
  const std::string& ClientIP() const;
  // The body as an object, decoded by Content-Type: JSON (must be an object), URL-encoded or
  // multipart forms (each field a string). Anything else, or a body that does not decode, fails.
  errors::Result<boost::json::object> Bind() const;

  // --- response ---
  Ctx& Status(int status);
  int StatusCode() const { return response_.status; }
  // Sets (replaces) a reply header.
  void Set(std::string_view name, std::string_view value);
  // Adds a reply header without replacing existing ones.
  void Append(std::string_view name, std::string_view value);
  std::string_view GetRespHeader(std::string_view name) const { return response_.Header(name); }
  void SetCookie(const Cookie& cookie);
  // Serialises the value with content type "application/json; charset=utf-8".
  Result JSON(const boost::json::value& value);
  // Sends already serialised JSON with the JSON content type.
  Result SendJSON(std::string body);
  // Sends a body, keeping any content type already set.
  Result Send(std::string body);
  Result SendStatus(int status);  // status with its reason text as body
  // Sends a file relative to the working directory; a missing file fails with
  // StatusError(404, "sendfile: file <path> not found"). With `precompressed`, a copy beside
  // it as StaticOptions::precompressed says.
  Result SendFile(std::string_view path, bool precompressed = false);
  Result Redirect(std::string_view location, int status = 302);
  // Back to status 200 with an empty body and no content type; other headers (CORS, cookies)
  // stay, so a step that gives up and passes on does not undo earlier middleware.
  void ResetResponse();

  // --- chain ---
  // Runs the next matching entry; when none is left, fails with 404 or 405 (with Allow).
  Result Next();
  // Fails as Next does when none is left, whatever entries follow: 405 with Allow when an
  // earlier route matched the path with another method, else 404.
  Result NoRoute();
  // The application's error handler, for steps that answer errors themselves.
  const ErrorHandler& AppErrorHandler() const;

  // --- request-local values ---
  template <class T>
  void Locals(std::string_view key, T value) {
    for (auto& [k, v] : locals_) {
      if (k == key) {
        v = std::move(value);
        return;
      }
    }
    locals_.emplace_back(std::string(key), std::any(std::move(value)));
  }
  // The value stored under key when it has type T, else null.
  template <class T>
  const T* Locals(std::string_view key) const {
    for (const auto& [k, v] : locals_) {
      if (k == key) return std::any_cast<T>(&v);
    }
    return nullptr;
  }

  const Response& response() const { return response_; }
  Response& response() { return response_; }

 private:
  friend class Router;
  friend class App;  // its request metrics read which route answered
  const Request& request_;
  Router& router_;
  std::string_view path_;
  std::string_view route_path_;  // path_ without trailing slashes, for matching
  std::string_view query_;
  Response response_;
  std::vector<std::pair<std::string, std::any>> locals_;
  size_t next_index_ = 0;
  size_t answered_ = SIZE_MAX;  // the last route entry whose handler ran
  std::vector<std::string> allowed_;  // methods of routes that matched the path but not the method
  mutable std::optional<std::string> client_ip_;
};

// The one way a handler object's routes are registered: `BindMethods(handler)` gives a function
// that turns a member function into a route handler; all the routes share one copy of the object,
// which lives as long as the last of them.
//   const auto bound = http::BindMethods(handler);
//   router.Get("/langs", bound(&LangHandler::GetLanguages));
template <class H>
auto BindMethods(const H& handler) {
  return [shared = std::make_shared<const H>(handler)](Result (H::*method)(Ctx&) const) {
    return Handler([shared, method](Ctx& c) { return ((*shared).*method)(c); });
  };
}

// Options of the static-file handler.
struct StaticOptions {
  std::string strip_prefix;          // removed from the request path before lookup
  std::string index = "index.html";  // answered for a directory
  std::chrono::seconds max_age{0};   // "Cache-Control: public, max-age=N" when positive
  // Files named like `index` go out with "Cache-Control: no-cache" instead: an entry page names
  // the other (content-hashed) files, so a stale copy would pin an old build in the browser.
  bool revalidate_index = false;
  // Headers sent with every file named like `index` (an entry page), e.g. its security policy.
  std::vector<std::pair<std::string, std::string>> index_headers{};
  std::chrono::seconds cache_duration{10};  // how long an opened file is kept in memory
  // Serves NAME.br or NAME.gz beside a file (made ahead of time) in its place when the request's
  // Accept-Encoding accepts it and it is not older than the file; every reply says
  // "Vary: Accept-Encoding".
  bool precompressed = false;
};

// Options of Compress.
struct CompressOptions {
  size_t min_size = 1024;   // smaller bodies go out as they are: a copy would save too little
  size_t max_entries = 64;  // distinct bodies (per coding) whose copies are kept
  size_t budget_bytes = size_t{32} * 1024 * 1024;  // bodies and copies kept, in bytes, at most
  int brotli_quality = 11;
  int gzip_level = 9;
};
// Compresses the 200 replies of later steps (bodies in memory, not files) into brotli or gzip as
// the request's Accept-Encoding accepts, with Content-Encoding and "Vary: Accept-Encoding". Each
// distinct body is compressed once, on the CPU pool (lib/async), and its copy kept for the
// replies that follow; a request that finds a copy being made gets the body as it is.
Handler Compress(CompressOptions options = {});

// Serves files under root for GET and HEAD; passes the request on (reply reset) when nothing is
// found or the method is another. A request path can never leave root, whatever its encoding.
Handler Static(std::string root, StaticOptions options = {});

// Catches exceptions of later steps and turns them into an error with the exception's message.
Handler Recover();
// Writes "[time] ip status - latency method path error" to standard output for each request,
// followed by " request_id=<id>" behind RequestID (or a JSON line, see lib/log); errors of later
// steps are handed to the application's error handler first.
Handler RequestLogger();

inline constexpr std::string_view kRequestIdHeader = "X-Request-ID";
inline constexpr size_t kMaxRequestIdLength = 64;
// Keeps the X-Request-ID a request brings when it is 1 to 64 characters of A-Z a-z 0-9 . _ -,
// else makes a random one; answers it in X-Request-ID and makes it the log context (lib/log) of
// everything the rest of the chain runs, so every line written meanwhile carries it.
Handler RequestID();
// True for an id RequestID keeps.
bool ValidRequestId(std::string_view id);

// Ordered entries of middleware and routes; App and Group share it.
class Router {
 public:
  virtual ~Router() = default;
  // Middleware for every path under this router's prefix.
  Router& Use(Handler middleware);
  Router& Use(std::string_view prefix, Handler middleware);
  // Routes match their full path, case-insensitively, with or without a trailing slash.
  // The path "/*" matches every path. Every GET route also answers HEAD.
  Router& Get(std::string_view path, Handler handler);
  Router& Post(std::string_view path, Handler handler);
  Router& Put(std::string_view path, Handler handler);
  Router& Delete(std::string_view path, Handler handler);
  Router& Add(std::string_view method, std::string_view path, Handler handler);
  // A group of routes under prefix; the middleware (if any) is installed on the prefix first.
  Group MakeGroup(std::string_view prefix, std::vector<Handler> middleware = {});

  struct RouteInfo {
    std::string method;
    std::string path;
  };
  // The routes (not middleware) in registration order; full paths.
  std::vector<RouteInfo> Routes() const;

  // Framework internals, defined in lib/http/table.hpp.
  struct Entry;
  struct Table;

 protected:
  Router(std::shared_ptr<Table> table, std::string prefix);
  std::shared_ptr<Table> table_;
  std::string prefix_;
  friend class Ctx;
};

class Group : public Router {
 public:
  Group(std::shared_ptr<Table> table, std::string prefix)
      : Router(std::move(table), std::move(prefix)) {}
};

struct Config {
  ErrorHandler error_handler;                   // default: plain-text reply with the error's text
  size_t body_limit = size_t{4} * 1024 * 1024;  // larger bodies answer 413
  size_t header_limit = 4096;                   // larger request heads answer 431
  // Event loops, each run by one thread. Each request's chain runs in a coroutine on its
  // connection's loop: it must suspend (lib/async) rather than block, or it holds the loop.
  unsigned loops = 0;  // 0: one per core
  // Open connections at most. At the limit the longest-idle keep-alive connection is closed to
  // admit a new one; with none idle the new one is closed at once. 0: three quarters of the
  // descriptor limit (RLIMIT_NOFILE), at most 262144, so that the rest is left for the database,
  // files and the event loops.
  size_t max_connections = 0;
  // Time limits, none of which cuts a request whose head is complete while its handler runs:
  // the head must be complete within header_timeout of the accept (or, on a kept-alive
  // connection, of its first byte); a body being read and a reply being written must move at
  // least one byte every io_timeout; a kept-alive connection may wait idle_timeout for its next
  // request.
  std::chrono::milliseconds header_timeout{std::chrono::seconds(10)};
  std::chrono::milliseconds io_timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds idle_timeout{std::chrono::seconds(60)};
  // Headers every reply carries (framework faults included), unless a step set them itself.
  std::vector<HeaderField> reply_headers;
  // Peers whose X-Forwarded-For is believed (see Ctx::ClientIP); none by default.
  std::vector<Network> trusted_proxies;
  // Called once the listener is bound, with its port (useful with port 0).
  std::function<void(uint16_t port)> on_listen;
  // Requests, their latency and the connections go into lib/metrics while it is enabled: by
  // route pattern as registered ("static" for the routes ending in "/*", the file routes;
  // "unmatched" when no route answers or matches), method and status class.
  bool metrics = true;
};

class App : public Router {
 public:
  explicit App(Config config = {});
  ~App() override;

  // Listens on "host:port" and serves until Shutdown. The host is an IPv4 address or a name
  // resolved to IPv4 addresses (the first that can be bound is used); empty means every
  // address. Returns an error at once when the name does not resolve or nothing can be bound.
  Result Listen(std::string_view address);
  // Stops accepting, closes every connection that has no request in flight (idle, or still
  // sending a request head) and waits for the requests in flight, whose replies then close
  // their connections. Listen returns once they are done. Fails when the deadline passes first;
  // the server keeps draining, and a later call waits again.
  Result ShutdownWithTimeout(std::chrono::milliseconds timeout);

  // Runs a request through the whole chain in-process, as the server would.
  Response Test(const Request& request);

 private:
  struct Server;
  // The chain and the error handler run for one request; shared by Test and the server.
  Response Serve(const Request& request);
  void Measure(const Ctx& c, std::chrono::steady_clock::time_point start) const;
  Config config_;
  std::unique_ptr<Server> server_;
};

}  // namespace http
