/*
 * Builds the reply to one request and reads that request's path, query, headers and cookies. The
 * constructor splits the target once, and the lookups then scan the stored text on demand without
 * building an index. A reply's body has three possible sources, a file region, a shared buffer or
 * a plain string, and the methods that replace it clear the others so that one source stays in
 * force. Header writes go through Set, which replaces, or Append, which adds.
 */
#include <unistd.h>

#include <algorithm>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "lib/http/files.hpp"
#include "lib/http/negotiate.hpp"
#include "lib/http/table.hpp"
#include "lib/http/text.hpp"

namespace http {

// Cached files and replies share this object through shared_ptr, so the descriptor stays open
// until the last of them lets go.
OpenFile::~OpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

// The file region outranks the shared buffer, which outranks the string. A region counts its own
// length, which may be less than the whole file.
uint64_t Response::BodySize() const {
  if (file_region.file) return file_region.length;
  return file_body ? file_body->size() : body.size();
}

// A missing header and one with an empty value both give an empty view.
std::string_view Response::Header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (text::EqualFold(k, name)) return v;
  }
  return {};
}

Ctx::Ctx(const Request& request, Router& router) : request_(request), router_(router) {
  std::string_view target = request_.target;
  const size_t q = target.find('?');
  // Only the first question mark splits: "/a?b=1?c" gives path "/a" and query "b=1?c". Without
  // one, substr takes the whole target.
  path_ = target.substr(0, q);
  if (q != std::string_view::npos) query_ = target.substr(q + 1);
  route_path_ = RoutePath(path_);
}

// The first matching pair wins. With "a=1&b", key "b" gives an empty string, not def, which is
// kept for a key that is absent.
std::string Ctx::Query(std::string_view key, std::string_view def) const {
  std::string_view rest = query_;
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    const size_t eq = pair.find('=');
    std::string_view name = pair.substr(0, eq);
    // A name without escapes is compared in place, which spares decoding it.
    const bool plain = name.find_first_of("%+") == std::string_view::npos;
    if (plain ? name == key : text::Unescape(name, true) == key) {
      return eq == std::string_view::npos ? std::string()
                                          : text::Unescape(pair.substr(eq + 1), true);
    }
  }
  return std::string(def);
}

std::string_view Ctx::Get(std::string_view header, std::string_view def) const {
  for (const auto& [k, v] : request_.headers) {
    if (text::EqualFold(k, header)) return v;
  }
  return def;
}

std::string Ctx::Cookies(std::string_view name, std::string_view def) const {
  for (const auto& [k, v] : request_.headers) {
    if (!text::EqualFold(k, "Cookie")) continue;
    std::string_view rest = v;
    while (!rest.empty()) {
      const size_t semi = rest.find(';');
      std::string_view pair = text::Trim(rest.substr(0, semi));
      // Moved past this pair before the checks below, so that their continue cannot loop on the
      // same pair.
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
      const size_t eq = pair.find('=');
      if (eq == std::string_view::npos || text::Trim(pair.substr(0, eq)) != name) continue;
      std::string_view value = text::Trim(pair.substr(eq + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return std::string(value);
    }
  }
  return std::string(def);
}

Ctx& Ctx::Status(int status) {
  response_.status = status;
  return *this;
}

void Ctx::Set(std::string_view name, std::string_view value) {
  auto same = [&](const HeaderField& h) { return text::EqualFold(h.first, name); };
  auto& hs = response_.headers;
  auto it = std::find_if(hs.begin(), hs.end(), same);
  if (it == hs.end()) {
    Append(name, value);
    return;
  }
  // The first match keeps its position and its spelling of the name; only the value changes.
  it->second = text::HeaderSafe(value);
  // Later duplicates would contradict the replaced value.
  hs.erase(std::remove_if(it + 1, hs.end(), same), hs.end());
}

void Ctx::Append(std::string_view name, std::string_view value) {
  response_.headers.emplace_back(text::HeaderSafe(name), text::HeaderSafe(value));
}

void Ctx::SetCookie(const Cookie& cookie) {
  // Attribute order: expiry first, then path, HttpOnly, Secure and SameSite, as the service's
  // cookies are specified.
  std::string v = cookie.name + "=" + cookie.value;
  // An expiry left at the epoch counts as unset and writes no attribute.
  if (cookie.expires != std::chrono::system_clock::time_point{}) {
    v += "; Expires=" + text::HttpDate(std::chrono::system_clock::to_time_t(cookie.expires));
  }
  if (cookie.max_age > 0) v += "; Max-Age=" + std::to_string(cookie.max_age);
  if (!cookie.path.empty()) v += "; Path=" + cookie.path;
  if (!cookie.domain.empty()) v += "; Domain=" + cookie.domain;
  if (cookie.http_only) v += "; HttpOnly";
  if (cookie.secure) v += "; Secure";
  if (!cookie.same_site.empty()) v += "; SameSite=" + cookie.same_site;
  // Appended rather than set, since each cookie needs its own header line.
  Append("Set-Cookie", v);
}

Result Ctx::JSON(const boost::json::value& value) {
  return SendJSON(boost::json::serialize(value));
}

Result Ctx::SendJSON(std::string body) {
  Set("Content-Type", "application/json; charset=utf-8");
  return Send(std::move(body));
}

Result Ctx::Send(std::string body) {
  // Both file sources must go, or BodySize would still report them instead of the new string.
  response_.file_body.reset();
  response_.file_region = {};
  response_.body = std::move(body);
  return {};
}

Result Ctx::SendStatus(int status) {
  response_.status = status;
  // A body already in place is kept; the reason text only fills an empty one.
  if (response_.BodySize() == 0) response_.body = ReasonText(status);
  return {};
}

Result Ctx::SendFile(std::string_view path, bool precompressed) {
  constexpr std::chrono::seconds kKeep(10);
  auto file = files::Load(std::string(path), kKeep);
  // Checked before any change to the reply, so a failed load leaves it as it was.
  if (!file) {
    return errors::Fail(StatusError(404, "sendfile: file " + std::string(path) + " not found"));
  }
  Set("Content-Type", files::ContentType(path));
  if (!precompressed) {
    files::Attach(*file, response_);
    return {};
  }
  // The path is the application's own, never a client's: its copies need no confinement.
  negotiate::AttachBest(*this, std::string(path), *file, kKeep,
                        [](const std::string& copy) { return std::optional<std::string>(copy); });
  return {};
}

Result Ctx::Redirect(std::string_view location, int status) {
  Set("Location", location);
  response_.status = status;
  return {};
}

void Ctx::ResetResponse() {
  response_.status = 200;
  response_.body.clear();
  response_.file_body.reset();
  response_.file_region = {};
  // Only headers that describe the discarded body go; others, such as Set-Cookie, survive the
  // reset.
  std::erase_if(response_.headers, [](const HeaderField& h) {
    return text::EqualFold(h.first, "Content-Type") || text::EqualFold(h.first, "Cache-Control") ||
           text::EqualFold(h.first, "Last-Modified") ||
           text::EqualFold(h.first, "Content-Encoding");
  });
}

}  // namespace http
