#include "lib/metrics/cells.hpp"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

namespace metrics::detail {
namespace {

constexpr uint32_t kChunkBits = 12;
constexpr uint32_t kChunkSize = 1u << kChunkBits;
constexpr uint32_t kMaxChunks = 256;  // a million cells

struct Shard {
  // Chunks are made by the owning thread when it first writes into them and read by scrapes.
  std::atomic<std::atomic<uint64_t>*> chunks[kMaxChunks] = {};
  std::atomic<bool> owned{true};
  Shard* next = nullptr;  // set before the shard is published, never changed
};

// Never destroyed: threads may record while the process ends.
std::atomic<Shard*>& Head() {
  static auto* head = new std::atomic<Shard*>(nullptr);
  return *head;
}
std::atomic<uint32_t> next_cell{0};

Shard* Adopt() {
  for (Shard* s = Head().load(std::memory_order_acquire); s != nullptr; s = s->next) {
    bool expected = false;
    if (s->owned.compare_exchange_strong(expected, true, std::memory_order_acquire)) return s;
  }
  auto* fresh = new Shard();
  fresh->next = Head().load(std::memory_order_relaxed);
  while (!Head().compare_exchange_weak(fresh->next, fresh, std::memory_order_release,
                                       std::memory_order_relaxed)) {
  }
  return fresh;
}

struct Holder {
  Shard* shard = Adopt();
  ~Holder() { shard->owned.store(false, std::memory_order_release); }
};

Shard& ThisThread() noexcept {
  thread_local Holder holder;
  return *holder.shard;
}

}  // namespace

uint32_t AllocateCells(uint32_t n) {
  const uint32_t first = next_cell.fetch_add(n, std::memory_order_relaxed);
  if (first + n > kChunkSize * kMaxChunks) {
    std::fputs("metrics: too many series\n", stderr);
    std::abort();
  }
  return first;
}

std::atomic<uint64_t>& Cell(uint32_t index) noexcept {
  Shard& shard = ThisThread();
  auto& slot = shard.chunks[index >> kChunkBits];
  std::atomic<uint64_t>* chunk = slot.load(std::memory_order_relaxed);
  if (chunk == nullptr) {
    // A recording must not throw: without memory for its cells the process cannot go on.
    chunk = new (std::nothrow) std::atomic<uint64_t>[kChunkSize]();
    if (chunk == nullptr) {
      std::fputs("metrics: out of memory\n", stderr);
      std::abort();
    }
    slot.store(chunk, std::memory_order_release);
  }
  return chunk[index & (kChunkSize - 1)];
}

namespace {
template <class T, class F>
T Fold(uint32_t index, F add) {
  T total{};
  for (Shard* s = Head().load(std::memory_order_acquire); s != nullptr; s = s->next) {
    const auto* chunk = s->chunks[index >> kChunkBits].load(std::memory_order_acquire);
    if (chunk != nullptr)
      add(total, chunk[index & (kChunkSize - 1)].load(std::memory_order_relaxed));
  }
  return total;
}
}  // namespace

uint64_t Sum(uint32_t index) noexcept {
  return Fold<uint64_t>(index, [](uint64_t& t, uint64_t v) { t += v; });
}

double SumDoubles(uint32_t index) noexcept {
  return Fold<double>(index, [](double& t, uint64_t v) { t += std::bit_cast<double>(v); });
}

}  // namespace metrics::detail
