#include "lib/http/files.hpp"

#include <sys/stat.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "lib/http/text.hpp"

namespace http::files {
namespace {

struct Cached {
  File file;
  std::chrono::steady_clock::time_point expires;
};

struct Cache {
  std::mutex mu;
  std::unordered_map<std::string, Cached> entries;
};

Cache& TheCache() {
  static Cache* cache = new Cache();  // never destroyed: used by threads until the end
  return *cache;
}

std::optional<File> ReadFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  auto data = std::make_shared<std::string>();
  data->resize(static_cast<size_t>(st.st_size));
  in.read(data->data(), st.st_size);
  data->resize(static_cast<size_t>(in.gcount()));
  return File{std::move(data), st.st_mtime};
}

}  // namespace

std::optional<File> Load(const std::string& path, std::chrono::seconds keep) {
  const auto now = std::chrono::steady_clock::now();
  Cache& cache = TheCache();
  if (keep.count() > 0) {
    std::lock_guard lock(cache.mu);
    auto it = cache.entries.find(path);
    if (it != cache.entries.end() && it->second.expires > now) return it->second.file;
  }
  std::optional<File> file = ReadFile(path);
  if (!file || keep.count() <= 0) return file;
  std::lock_guard lock(cache.mu);
  if (cache.entries.size() >= 1024)
    std::erase_if(cache.entries, [&](const auto& kv) { return kv.second.expires <= now; });
  cache.entries[path] = Cached{*file, now + keep};
  return file;
}

std::string_view ContentType(std::string_view path) {
  static const std::unordered_map<std::string_view, std::string_view> kTypes = {
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"txt", "text/plain; charset=utf-8"},
      {"xml", "text/xml; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"avif", "image/avif"},
      {"ico", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"eot", "application/vnd.ms-fontobject"},
      {"wasm", "application/wasm"},
      {"pdf", "application/pdf"},
      {"zip", "application/zip"},
      {"webmanifest", "application/manifest+json"},
      {"mp4", "video/mp4"},
      {"webm", "video/webm"},
      {"mp3", "audio/mpeg"},
  };
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  auto it = kTypes.find(text::ToLower(path.substr(dot + 1)));
  return it == kTypes.end() ? std::string_view("application/octet-stream") : it->second;
}

}  // namespace http::files
