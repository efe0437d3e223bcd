// Whether a browser sent a request from a page of another origin. Browsers name the page's
// origin in Origin on every request but a same-origin GET, and since 2020 say where a request
// comes from in Sec-Fetch-Site; scripts send neither, so neither header means "not a browser".

#include "lib/http/http.hpp"
#include "lib/http/text.hpp"

namespace http {
namespace {

// "host:port" without the scheme's default port, lower-cased.
std::string Authority(std::string_view scheme, std::string_view authority) {
  std::string out = text::ToLower(authority);
  const std::string_view port = scheme == "https" ? ":443" : ":80";
  if (std::string_view(out).ends_with(port)) out.resize(out.size() - port.size());
  if (!out.empty() && out.back() == ':') out.pop_back();
  return out;
}

}  // namespace

std::string OriginOf(std::string_view url) {
  const size_t sep = url.find("://");
  if (sep == std::string_view::npos) return {};
  const std::string scheme = text::ToLower(url.substr(0, sep));
  if (scheme != "http" && scheme != "https") return {};
  std::string_view rest = url.substr(sep + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (rest.empty() || rest.find('@') != std::string_view::npos) return {};
  return scheme + "://" + Authority(scheme, rest);
}

bool FromOtherOrigin(const Ctx& c, std::string_view own_origin) {
  const std::string_view site = text::Trim(c.Get("Sec-Fetch-Site"));
  if (text::EqualFold(site, "cross-site") || text::EqualFold(site, "same-site")) return true;
  const std::string_view origin = text::Trim(c.Get("Origin"));
  if (origin.empty()) return false;
  // "null" (a sandboxed frame, a redirect, a file) and anything malformed name no origin at all.
  const std::string named = OriginOf(origin);
  if (named.empty()) return true;
  if (!own_origin.empty() && named == OriginOf(own_origin)) return false;
  const std::string_view host = text::Trim(c.Get("Host"));
  if (host.empty()) return true;
  const std::string_view scheme = std::string_view(named).substr(0, named.find(':'));
  return named != OriginOf(std::string(scheme) + "://" + std::string(host));
}

}  // namespace http
