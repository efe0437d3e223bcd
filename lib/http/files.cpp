// The file cache. A miss loads the file once however many requests miss it at the same moment:
// the first one loads, the others wait for its result (suspended, when they run in a
// coroutine). The bytes kept in memory have a budget; the entries that expire first go first.
// A file above the in-memory limit is only opened: its replies are sent from the descriptor, which
// every reply of it shares and which closes when the last of them is done.

#include "lib/http/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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
  std::atomic<uint64_t> loads{0};

  static size_t InMemory(const File& file) { return file.data ? file.data->size() : 0; }

  void Erase(std::unordered_map<std::string, Cached>::iterator it) {
    bytes -= InMemory(it->second.file);
    entries.erase(it);
  }

  // Keeps a file for `keep` when it fits the budget.
  void Keep(const std::string& path, const File& file, std::chrono::seconds keep) {
    const size_t size = InMemory(file);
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

// Opens the regular file at path and reads it into memory unless it is larger than
// `in_memory_max`.
std::optional<File> LoadFile(const std::string& path, size_t in_memory_max) {
  // Non-blocking, so that a FIFO put in place of a file cannot hold the caller.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  auto open = std::make_shared<const OpenFile>(fd);  // closes it on every way out
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  TheCache().loads.fetch_add(1, std::memory_order_relaxed);
  File file;
  file.size = static_cast<uint64_t>(st.st_size);
  file.modified = st.st_mtime;
  if (file.size > in_memory_max) {
    file.open = std::move(open);
    return file;
  }
  auto data = std::make_shared<std::string>(file.size, '\0');
  size_t got = 0;
  while (got < data->size()) {
    const ssize_t n = ::read(fd, data->data() + got, data->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;  // it shrank meanwhile: serve what there is
    got += static_cast<size_t>(n);
  }
  data->resize(got);
  file.size = got;
  file.data = std::move(data);
  return file;
}

}  // namespace

void Configure(Limits limits) {
  Cache& cache = TheCache();
  std::lock_guard lock(cache.mu);
  cache.limits = limits;
}

void Attach(const File& file, Response& out) {
  out.body.clear();
  out.file_body = file.data;
  out.file_region = {};
  if (file.open) out.file_region = FileRegion{file.open, 0, file.size};
}

uint64_t Loads() { return TheCache().loads.load(std::memory_order_relaxed); }

std::optional<File> Load(const std::string& path, std::chrono::seconds keep) {
  Cache& cache = TheCache();
  size_t in_memory_max;
  {
    std::lock_guard lock(cache.mu);
    in_memory_max = cache.limits.in_memory_max;
  }
  if (keep.count() <= 0) return LoadFile(path, in_memory_max);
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
    file = LoadFile(path, in_memory_max);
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
