// The file cache. A miss reads the file once however many requests miss it at the same moment:
// the first one reads, the others wait for its result (suspended, when they run in a
// coroutine). The bytes kept in memory have a budget; the entries that expire first go first.

#include "lib/http/files.hpp"

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "lib/async/async.hpp"
#include "lib/http/text.hpp"

namespace http::files {
namespace {

using Clock = std::chrono::steady_clock;

struct Cached {
  File file;
  Clock::time_point expires;
};

// A read under way, which later misses of the same path wait for.
struct Flight {
  std::optional<File> result;
  std::vector<std::shared_ptr<async::Signal>> waiters;
};

struct Cache {
  std::mutex mu;
  std::unordered_map<std::string, Cached> entries;
  std::unordered_map<std::string, std::shared_ptr<Flight>> flights;
  size_t bytes = 0;  // of the entries
  Limits limits;
  std::atomic<uint64_t> reads{0};

  void Erase(std::unordered_map<std::string, Cached>::iterator it) {
    bytes -= it->second.file.data->size();
    entries.erase(it);
  }

  // Keeps a file for `keep` when it fits the budget.
  void Keep(const std::string& path, const File& file, std::chrono::seconds keep) {
    const size_t size = file.data->size();
    if (size > limits.budget_bytes) return;
    const auto now = Clock::now();
    MakeRoom(size, now);
    bytes += size;
    entries.insert_or_assign(path, Cached{file, now + keep});
  }

  // Makes room for `size` more bytes and one more entry: the expired entries first, then those
  // closest to expiring.
  void MakeRoom(size_t size, Clock::time_point now) {
    auto over = [&] {
      return bytes + size > limits.budget_bytes || entries.size() + 1 > limits.max_entries;
    };
    if (!over()) return;
    for (auto it = entries.begin(); it != entries.end();) {
      auto next = std::next(it);
      if (it->second.expires <= now) Erase(it);
      it = next;
    }
    while (over() && !entries.empty()) {
      auto oldest = entries.begin();
      for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->second.expires < oldest->second.expires) oldest = it;
      }
      Erase(oldest);
    }
  }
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
  TheCache().reads.fetch_add(1, std::memory_order_relaxed);
  auto data = std::make_shared<std::string>();
  data->resize(static_cast<size_t>(st.st_size));
  in.read(data->data(), st.st_size);
  data->resize(static_cast<size_t>(in.gcount()));
  return File{std::move(data), st.st_mtime};
}

}  // namespace

void Configure(Limits limits) {
  Cache& cache = TheCache();
  std::lock_guard lock(cache.mu);
  cache.limits = limits;
}

uint64_t Reads() { return TheCache().reads.load(std::memory_order_relaxed); }

std::optional<File> Load(const std::string& path, std::chrono::seconds keep) {
  if (keep.count() <= 0) return ReadFile(path);
  Cache& cache = TheCache();
  std::shared_ptr<Flight> flight;
  {
    std::unique_lock lock(cache.mu);
    const auto now = Clock::now();
    auto it = cache.entries.find(path);
    if (it != cache.entries.end()) {
      if (it->second.expires > now) return it->second.file;
      cache.Erase(it);
    }
    if (auto f = cache.flights.find(path); f != cache.flights.end()) {
      auto signal = std::make_shared<async::Signal>();
      f->second->waiters.push_back(signal);
      std::shared_ptr<Flight> joined = f->second;
      lock.unlock();
      signal->Wait();
      return joined->result;  // written before the wake-up, never after
    }
    flight = std::make_shared<Flight>();
    cache.flights.emplace(path, flight);
  }

  // Whatever happens to the read, the flight lands and its waiters are released.
  auto land = [&](const std::optional<File>& file) {
    std::vector<std::shared_ptr<async::Signal>> waiters;
    {
      std::lock_guard lock(cache.mu);
      cache.flights.erase(path);
      flight->result = file;
      waiters = std::move(flight->waiters);
      if (file) cache.Keep(path, *file, keep);
    }
    for (const auto& w : waiters) w->Notify();
  };
  std::optional<File> file;
  try {
    file = ReadFile(path);
  } catch (...) {
    land(std::nullopt);
    throw;
  }
  land(file);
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
