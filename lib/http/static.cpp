// The static-file handler: a request path is mapped into root one decoded segment at a time and
// the result is checked against root's real path, so no encoding or link leads outside it.

#include <fmt/format.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "lib/http/files.hpp"
#include "lib/http/http.hpp"
#include "lib/http/text.hpp"

namespace http {
namespace {

std::optional<std::string> RealPath(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return std::nullopt;
  return std::string(buf);
}

bool Within(std::string_view path, std::string_view root) {
  if (root == "/") return true;
  return path == root || (path.starts_with(root) && path[root.size()] == '/');
}

// The real path of the file a request path names under root, or nullopt.
std::optional<std::string> Resolve(const std::string& real_root, std::string_view rel,
                                   const std::string& index) {
  std::string joined = real_root;
  while (!rel.empty()) {
    const size_t slash = rel.find('/');
    const std::string seg = text::Unescape(rel.substr(0, slash), false);
    rel = slash == std::string_view::npos ? std::string_view() : rel.substr(slash + 1);
    if (seg.empty() || seg == ".") continue;
    if (seg == ".." || seg.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
      return std::nullopt;
    }
    joined.append("/").append(seg);
  }
  auto real = RealPath(joined);
  if (!real || !Within(*real, real_root)) return std::nullopt;
  struct stat st {};
  if (::stat(real->c_str(), &st) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode)) {
    if (index.empty()) return std::nullopt;
    real = RealPath(*real + "/" + index);
    if (!real || !Within(*real, real_root)) return std::nullopt;
    if (::stat(real->c_str(), &st) != 0) return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return real;
}

bool IsIndex(std::string_view path, std::string_view index) {
  return !index.empty() && path.ends_with(index) &&
         (path.size() == index.size() || path[path.size() - index.size() - 1] == '/');
}

std::string_view Relative(std::string_view path, std::string_view strip_prefix, bool* ok) {
  *ok = true;
  while (!strip_prefix.empty() && strip_prefix.back() == '/') strip_prefix.remove_suffix(1);
  if (strip_prefix.empty()) return path;
  if (!text::StartsWithFold(path, strip_prefix) ||
      (path.size() > strip_prefix.size() && path[strip_prefix.size()] != '/')) {
    *ok = false;
    return {};
  }
  return path.substr(strip_prefix.size());
}

}  // namespace

Handler Static(std::string root, StaticOptions options) {
  return [root = std::move(root), options = std::move(options)](Ctx& c) -> Result {
    if (c.Method() != "GET" && c.Method() != "HEAD") return c.Next();
    bool ok = false;
    const std::string_view rel = Relative(c.Path(), options.strip_prefix, &ok);
    // The root is resolved per request: it may appear or move while the service runs.
    const auto real_root = ok ? RealPath(root) : std::nullopt;
    const auto path = real_root ? Resolve(*real_root, rel, options.index) : std::nullopt;
    const auto file = path ? files::Load(*path, options.cache_duration) : std::nullopt;
    if (!file) {
      c.ResetResponse();
      return c.Next();
    }
    c.Set("Content-Type", files::ContentType(*path));
    if (options.revalidate_index && IsIndex(*path, options.index)) {
      c.Set("Cache-Control", "no-cache");
    } else if (options.max_age.count() > 0) {
      c.Set("Cache-Control", fmt::format("public, max-age={}", options.max_age.count()));
    }
    c.Set("Last-Modified", text::HttpDate(file->modified));
    c.response().body.clear();
    c.response().file_body = file->data;
    return {};
  };
}

}  // namespace http
