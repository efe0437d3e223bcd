#pragma once
// Internal to lib/metrics: the cells behind every series. Each thread owns a shard, an array of
// cells that only it writes (relaxed loads and stores: no read-modify-write, no shared cache
// line); a scrape reads every shard. A thread that ends leaves its shard for the next thread to
// adopt, so values are never lost and shards never outnumber the threads alive at once.

#include <atomic>
#include <cstdint>

namespace metrics::detail {

// n consecutive cells, zero in every shard.
uint32_t AllocateCells(uint32_t n);
// The calling thread's cell.
std::atomic<uint64_t>& Cell(uint32_t index) noexcept;
// The cell summed over every shard.
uint64_t Sum(uint32_t index) noexcept;
// The cell, holding a double's bits in each shard, summed over every shard as doubles.
double SumDoubles(uint32_t index) noexcept;

inline void Add(uint32_t index, uint64_t n) noexcept {
  std::atomic<uint64_t>& c = Cell(index);
  c.store(c.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

}  // namespace metrics::detail
