// Lookup cost of the translation store and serialisation speed of a large catalogue.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "app/utils/i18n/i18n.hpp"
#include "lib/http/http.hpp"
#include "tests/app/utils/i18n/fixture.hpp"

// Counts heap allocations so the lookups can report how many they make per call.
std::atomic<size_t> g_allocations{0};

// Replaces the global operator for the whole program, so allocations of the benchmark library and
// of other threads are counted as well.
void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like exhausted memory here, so a zero size asks
  // for one byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// GCC takes the replaced pair for a mismatch of new and free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
// The sized form has to release with free too, since the memory came from malloc.
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using i18n_test::Row;

// Reports allocations per iteration measured over the timed loop.
class AllocationCounter {
 public:
  // Create it after the set-up and just before the loop: the count starts here, so earlier
  // allocations stay out of the result.
  explicit AllocationCounter(benchmark::State& state)
      : state_(state), start_(g_allocations.load()) {}
  ~AllocationCounter() {
    // kAvgIterations divides the difference by the iteration count, so 3,000 allocations over
    // 1,000 iterations are reported as 3.
    state_.counters["allocs_per_op"] = benchmark::Counter(
        static_cast<double>(g_allocations.load() - start_), benchmark::Counter::kAvgIterations);
  }

 private:
  benchmark::State& state_;
  size_t start_;
};

// 50,000 keys in 10 components, each in two languages, with texts of typical length.
std::vector<model::Translation> LargeCatalogue() {
  std::vector<model::Translation> rows;
  rows.reserve(100000);
  for (uint64_t lang : {1, 2}) {
    for (int i = 0; i < 50000; ++i) {
      // For example, i = 12 gives component_2 and key_00012, the same key in both languages.
      rows.push_back(
          Row(lang, "Backend", fmt::format("component_{}", i % 10), fmt::format("key_{:05}", i),
              fmt::format("Translated text number {} in language {} \"quoted\"", i, lang)));
    }
  }
  return rows;
}

// Fills the shared store before timing starts. The extra row is the only one under "error",
// because the generated components are named component_0 to component_9.
void LoadForLookups() {
  auto rows = LargeCatalogue();
  rows.push_back(Row(1, "Backend", "error", "err_invalid_body", "Invalid request body"));
  (void)i18n::TransStore().LoadTranslations(rows);
}

void BM_StoreGet(benchmark::State& state) {
  LoadForLookups();
  AllocationCounter allocations(state);
  for (auto _ : state) {
    auto r = i18n::TransStore().Get(1, "Backend", "error", "err_invalid_body");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_StoreGet);

// Looks up the same text as BM_StoreGet, but through a request context and a dotted key, so the
// two results show what that layer adds.
void BM_T_(benchmark::State& state) {
  LoadForLookups();
  http::App app;
  http::Request req;
  http::Ctx c(req, app);
  c.Locals("langID", uint64_t{1});
  AllocationCounter allocations(state);
  for (auto _ : state) {
    auto text = i18n::T_(c, "error.err_invalid_body");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_T_);

// Measures a miss: the "error" component exists, but this key was not loaded.
void BM_T_Missing(benchmark::State& state) {
  LoadForLookups();
  AllocationCounter allocations(state);
  for (auto _ : state) {
    auto text = i18n::T___(1, "error.err_not_there");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_T_Missing);

// Uses a store of its own, so the shared one that the lookups read is left alone.
void BM_SerialiseCatalogue(benchmark::State& state) {
  i18n::TranslationsStore store;
  (void)store.LoadTranslations(LargeCatalogue());
  const auto catalogue = store.GetTranslations(0, "", {});
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = i18n::ToJSON(*catalogue);
    // Adds up the output size of every iteration, so the reported speed is in bytes of JSON
    // produced.
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_SerialiseCatalogue)->Unit(benchmark::kMillisecond);

}  // namespace
