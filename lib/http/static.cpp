// The static-file handler: a request path is mapped into root one decoded segment at a time and
// the result is checked against root's real path, so no encoding or link leads outside it. The
// real paths of the root and of each request path are kept as long as the file cache keeps
// files, so a request for a known path makes no system call before its file is found in memory.

#include <fmt/format.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "lib/http/files.hpp"
#include "lib/http/http.hpp"
#include "lib/http/negotiate.hpp"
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

// Request paths (relative to the root, as sent) mapped to the real paths of their files, and the
// root's own real path, each kept for a while. A root that appears or moves, or a file that
// appears, is seen once its entry expires.
class Resolutions {
 public:
  Resolutions(std::string root, std::string index, std::chrono::seconds keep)
      : root_(std::move(root)), index_(std::move(index)), keep_(keep) {}

  std::optional<std::string> Lookup(std::string_view rel) {
    return Remember(paths_, rel,
                    [&](const std::string& real_root) { return Resolve(real_root, rel, index_); });
  }

  // A precompressed copy beside a file that Lookup found (a real path under the root): its
  // real path when it is a regular file under the root too, so a link never leads out.
  std::optional<std::string> Copy(const std::string& copy) {
    return Remember(copies_, copy, [&](const std::string& real_root) -> std::optional<std::string> {
      auto real = RealPath(copy);
      struct stat st {};
      if (!real || !Within(*real, real_root) || ::stat(real->c_str(), &st) != 0 ||
          !S_ISREG(st.st_mode)) {
        return std::nullopt;
      }
      return real;
    });
  }

 private:
  static constexpr size_t kMaxPaths = 4096;
  struct Entry {
    std::optional<std::string> real;  // nullopt: nothing to serve there
    std::chrono::steady_clock::time_point expires;
  };
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>{}(s);
    }
  };
  using Map = std::unordered_map<std::string, Entry, Hash, std::equal_to<>>;

  // The kept answer for key, else what resolve (given the root's real path) finds, kept.
  template <class F>
  std::optional<std::string> Remember(Map& map, std::string_view key, F resolve) {
    const auto now = std::chrono::steady_clock::now();
    {
      std::shared_lock lock(mu_);
      auto it = map.find(key);
      if (it != map.end() && it->second.expires > now) return it->second.real;
    }
    std::optional<std::string> real_root = Root(now);
    std::optional<std::string> real = real_root ? resolve(*real_root) : std::nullopt;
    if (keep_.count() <= 0) return real;
    std::unique_lock lock(mu_);
    // Request paths come from clients: a flood of new ones must not grow this without bound.
    if (map.size() >= kMaxPaths) {
      std::erase_if(map, [&](const auto& kv) { return kv.second.expires <= now; });
      if (map.size() >= kMaxPaths) map.clear();
    }
    map.insert_or_assign(std::string(key), Entry{real, now + keep_});
    return real;
  }

  std::optional<std::string> Root(std::chrono::steady_clock::time_point now) {
    {
      std::shared_lock lock(mu_);
      if (root_expires_ > now) return real_root_;
    }
    std::optional<std::string> real = RealPath(root_);
    std::unique_lock lock(mu_);
    real_root_ = real;
    root_expires_ = now + keep_;
    return real;
  }

  const std::string root_;
  const std::string index_;
  const std::chrono::seconds keep_;
  std::shared_mutex mu_;
  std::optional<std::string> real_root_;
  std::chrono::steady_clock::time_point root_expires_{};
  Map paths_;
  Map copies_;  // by the copy's path beside its file
};

}  // namespace

Handler Static(std::string root, StaticOptions options) {
  auto resolutions =
      std::make_shared<Resolutions>(std::move(root), options.index, options.cache_duration);
  return [resolutions, options = std::move(options)](Ctx& c) -> Result {
    if (c.Method() != "GET" && c.Method() != "HEAD") return c.Next();
    bool ok = false;
    const std::string_view rel = Relative(c.Path(), options.strip_prefix, &ok);
    const auto path = ok ? resolutions->Lookup(rel) : std::nullopt;
    const auto file = path ? files::Load(*path, options.cache_duration) : std::nullopt;
    if (!file) {
      c.ResetResponse();
      return c.Next();
    }
    c.Set("Content-Type", files::ContentType(*path));
    const bool index = IsIndex(*path, options.index);
    if (index) {
      for (const auto& [name, value] : options.index_headers) c.Set(name, value);
    }
    if (options.revalidate_index && index) {
      c.Set("Cache-Control", "no-cache");
    } else if (options.max_age.count() > 0) {
      c.Set("Cache-Control", fmt::format("public, max-age={}", options.max_age.count()));
    }
    c.Set("Last-Modified", text::HttpDate(file->modified));
    if (!options.precompressed) {
      files::Attach(*file, c.response());
      return {};
    }
    negotiate::AttachBest(c, *path, *file, options.cache_duration,
                          [&](const std::string& copy) { return resolutions->Copy(copy); });
    return {};
  };
}

}  // namespace http
