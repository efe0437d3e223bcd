// Compression of replies built per request (a JSON document, a catalogue), from copies kept by
// content: a body seen before goes out as the copy made the first time, so each distinct body is
// compressed once, on the CPU pool, however many requests ask for it.

#include "lib/compress/compress.hpp"

#include <list>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "lib/async/async.hpp"
#include "lib/http/http.hpp"
#include "lib/http/negotiate.hpp"

namespace http {
namespace {

using Copy = std::shared_ptr<const std::string>;

// Copies by coding and body, the least recently used dropped first beyond the bounds. Entries are
// found by a hash of the body and confirmed by comparing it, so a request neither copies its body
// into a key nor keeps it twice.
class Copies {
 public:
  explicit Copies(const CompressOptions& options) : options_(options) {}

  // The copy of body in coding: the kept one, else one made now (nullptr when another request
  // is making it at this moment, or the CPU pool refused the job: the body goes out as it is).
  Copy Get(negotiate::Coding coding, const std::string& body) {
    const Key key{coding, std::hash<std::string_view>{}(body)};
    {
      std::lock_guard lock(mu_);
      if (auto it = entries_.find(key); it != entries_.end() && it->second.body == body) {
        order_.splice(order_.end(), order_, it->second.age);
        return it->second.copy;
      }
      if (!making_.insert(key).second) return nullptr;
    }
    errors::Result<std::string> made = errors::Fail(errors::New("not made"));
    try {
      made = async::OnCpu([&] {
        return coding == negotiate::Coding::kBrotli
                   ? compression::Brotli(body, options_.brotli_quality)
                   : compression::Gzip(body, options_.gzip_level);
      });
    } catch (...) {
      // Not left marked as being made, or this body would never be compressed again.
      std::lock_guard lock(mu_);
      making_.erase(key);
      throw;
    }
    std::lock_guard lock(mu_);
    making_.erase(key);
    if (!made) return nullptr;
    Copy copy = std::make_shared<const std::string>(std::move(*made));
    Keep(key, body, copy);
    return copy;
  }

 private:
  struct Key {
    negotiate::Coding coding;
    size_t hash;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const noexcept {
      return k.hash ^ static_cast<size_t>(k.coding);
    }
  };
  struct Entry {
    std::string body;
    Copy copy;
    std::list<Key>::iterator age;
  };

  void Keep(const Key& key, const std::string& body, const Copy& copy) {
    const size_t size = body.size() + copy->size();
    if (size > options_.budget_bytes) return;
    // Another body with the same hash gives its place up.
    if (auto same = entries_.find(key); same != entries_.end()) Drop(same);
    while (!order_.empty() &&
           (bytes_ + size > options_.budget_bytes || entries_.size() >= options_.max_entries)) {
      Drop(entries_.find(order_.front()));
    }
    order_.push_back(key);
    entries_.emplace(key, Entry{body, copy, std::prev(order_.end())});
    bytes_ += size;
  }

  void Drop(std::unordered_map<Key, Entry, KeyHash>::iterator it) {
    bytes_ -= it->second.body.size() + it->second.copy->size();
    order_.erase(it->second.age);
    entries_.erase(it);
  }

  const CompressOptions options_;
  std::mutex mu_;
  std::unordered_map<Key, Entry, KeyHash> entries_;
  std::list<Key> order_;  // least recently used first
  std::unordered_set<Key, KeyHash> making_;
  size_t bytes_ = 0;
};

}  // namespace

Handler Compress(CompressOptions options) {
  auto copies = std::make_shared<Copies>(options);
  return [copies, min_size = options.min_size](Ctx& c) -> Result {
    Result result = c.Next();
    Response& out = c.response();
    if (!result || out.status != 200 || out.file_body || out.file_region.file ||
        out.body.size() < min_size || !out.Header("Content-Encoding").empty()) {
      return result;
    }
    negotiate::AddVary(c);
    for (const negotiate::Coding coding : negotiate::Accepted(c.Get("Accept-Encoding"))) {
      if (Copy copy = copies->Get(coding, out.body)) {
        c.Set("Content-Encoding", negotiate::Name(coding));
        // Shared like a kept file's content, never copied per reply.
        out.file_body = std::move(copy);
        out.body.clear();
        return result;
      }
    }
    return result;
  };
}

}  // namespace http
