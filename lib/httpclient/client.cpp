/*
 * Sends one HTTP request through libcurl and gathers the reply in memory. Do hands Perform to a
 * pool, and Perform sets up the easy handle of the thread it runs on. While curl_easy_perform
 * runs, libcurl calls OnHeader and OnBody, which fill the Transfer on Perform's stack. Handles
 * live as long as their threads, but their options are reset for each request. Redirects are not
 * followed, so a 3xx reply comes back as an ordinary Response.
 */
#include <curl/curl.h>
#include <strings.h>

#include <mutex>
#include <string>
#include <string_view>

#include "lib/async/async.hpp"
#include "lib/httpclient/httpclient.hpp"

namespace httpclient {

const errors::Error ErrTimedOut = errors::New("timed out");
const errors::Error ErrNetwork = errors::New("network failure");

namespace {

std::string_view Trim(std::string_view s) {
  const size_t begin = s.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(" \t\r\n") + 1 - begin);
}

// The address as errors may show it: query, fragment and user information can carry secrets.
std::string Redacted(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  const size_t scheme = url.find("://");
  const size_t host = scheme == std::string_view::npos ? 0 : scheme + 3;
  const size_t path = url.find('/', host);
  const size_t at = url.substr(0, path).rfind('@');
  if (at == std::string_view::npos || at < host) return std::string(url);
  return std::string(url.substr(0, host)).append(url.substr(at + 1));
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

struct Transfer {
  Response response;
  size_t max_body = 0;
  bool too_long = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  // A body of exactly max_body bytes still passes: with a limit of 10 and 8 bytes held, 2 more fit
  // and 3 abort.
  if (t.response.body.size() + n > t.max_body) {
    // libcurl reports the abort as a plain write error, so this flag is what tells Perform the
    // real cause.
    t.too_long = true;
    return 0;  // makes libcurl abort the transfer
  }
  t.response.body.append(data, n);
  return n;
}

// Called by libcurl once per header line, line end included. The blank line that closes the block
// has no colon and is skipped. The full length must be returned even then, or libcurl aborts.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  const std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    t.response.headers.clear();  // a new reply begins (after an interim 1xx)
  } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
    t.response.headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                                    std::string(Trim(line.substr(colon + 1))));
  }
  return n;
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  bool Add(const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    // On failure curl_slist_append leaves the old list intact, so list keeps its value and the
    // destructor still frees it.
    if (next == nullptr) return false;
    list = next;
    return true;
  }
};

// One easy handle per thread: reusing it keeps its connection cache, so calls to the same host
// skip the TCP and TLS handshakes.
CURL* ThreadHandle() {
  struct Owner {
    CURL* handle = curl_easy_init();
    ~Owner() { curl_easy_cleanup(handle); }
  };
  thread_local Owner owner;
  // The reset drops the previous request's options, including pointers into a stack frame that is
  // gone, but keeps open connections.
  if (owner.handle != nullptr) curl_easy_reset(owner.handle);
  return owner.handle;
}

errors::Result<Response> Perform(const Request& request) {
  const std::string where = request.method + " " + Redacted(request.url);
  auto fail = [&](std::string_view why) {
    return errors::Fail(errors::Errorf("httpclient: {}: {}", where, why));
  };
  HeaderList headers;
  for (const auto& [name, value] : request.headers) {
    if (name.empty() || HasLineBreak(name) || HasLineBreak(value)) {
      return fail("header name or value holds a line break");
    }
    std::string line = name;
    line.append(": ").append(value);
    if (!headers.Add(line)) return fail("out of memory");
  }
  // Without this libcurl waits for "100 Continue" before sending larger bodies.
  if (!headers.Add("Expect:")) return fail("out of memory");

  CURL* curl = ThreadHandle();
  if (curl == nullptr) return fail("cannot create a transfer");
  // libcurl keeps only pointers to t, the header list and the request body, so all three must stay
  // in place until curl_easy_perform returns.
  Transfer t;
  t.max_body = request.max_body;
  char error_text[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  // Other schemes that libcurl may support, such as file, fail here.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for time-outs, which does not work in a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  // Zero does not mean "at once" to libcurl: here it selects the built-in connect limit, and for
  // the whole transfer it means no limit.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(request.connect_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  // Refuses a reply as soon as its announced length is too large; OnBody covers replies that
  // announce none.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body));
  if (!request.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, request.ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);

  const bool has_body = !request.body.empty() || request.method == "POST";
  // HEAD needs NOBODY and not just a custom method name, or libcurl would wait for a body that
  // never comes.
  if (request.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (has_body) {
    // POSTFIELDS turns the request into a POST and does not copy the body. The size is set
    // explicitly so that a body may contain NUL bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
  }
  // Only the method word is replaced here: PUT with a body is sent as a POST named PUT, DELETE
  // without one as a GET named DELETE.
  if (request.method != "HEAD" && request.method != (has_body ? "POST" : "GET")) {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  const CURLcode rc = curl_easy_perform(curl);
  // The handle outlives error_text, so it must not keep a pointer to that buffer.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  // Tested before the general failure, which would otherwise report an oversized reply as
  // ErrNetwork.
  if (t.too_long || rc == CURLE_FILESIZE_EXCEEDED) {
    return fail("reply body longer than " + std::to_string(request.max_body) + " bytes");
  }
  if (rc != CURLE_OK) {
    const std::string why = error_text[0] != '\0' ? error_text : curl_easy_strerror(rc);
    return errors::Fail(errors::Error(fmt::format("httpclient: {}: {}", where, why),
                                      rc == CURLE_OPERATION_TIMEDOUT ? ErrTimedOut : ErrNetwork));
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &t.response.status);
  return std::move(t.response);
}

}  // namespace

std::string_view Response::Header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    // The lengths are compared first because the views need not end in NUL and strncasecmp alone
    // would accept a prefix. The result points into this Response, and an absent header looks the
    // same as an empty one.
    if (k.size() == name.size() && strncasecmp(k.data(), name.data(), k.size()) == 0) return v;
  }
  return {};
}

void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

errors::Result<Response> Do(const Request& request) {
  InitLibrary();
  async::Pool& pool = request.pool != nullptr ? *request.pool : async::Blocking();
  // The request is captured by reference, so it must stay alive and unchanged until Run returns.
  auto done = pool.Run([&] { return Perform(request); });
  if (!done) return errors::Fail(errors::Wrap("httpclient", done.error()));
  return std::move(*done);
}

}  // namespace httpclient
