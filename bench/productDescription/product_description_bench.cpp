// Throughput of the translation's own work on generated XHTML shaped like long product
// descriptions: cleaning the request, rebuilding a reply against its source, and a whole product
// translation without the remote call (request built and cleaned, reply cut into fields and each
// rebuilt), and the same product served from the translation memory (each field cleaned and
// hashed for its key, and its stored part rebuilt; the database's lookup is not counted). The
// "reply" is the request itself, as a translation that changes no mark-up.

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "app/service/productDescriptionService/rebuild.hpp"
#include "app/service/productDescriptionService/translated_fields.hpp"
#include "app/service/translationService/plan.hpp"
#include "bench/xhtml/document.hpp"

namespace {

namespace pds = productDescriptionService;

const std::string& Document(size_t bytes) {
  static std::map<size_t, std::string> cache;
  auto [it, fresh] = cache.try_emplace(bytes);
  if (fresh) it->second = xhtml_bench::GenerateDocument(bytes);
  return it->second;
}

void CleanForPrompt(benchmark::State& state) {
  const std::string& doc = Document(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(pds::cleanForPrompt(doc));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void RebuildFromResponse(benchmark::State& state) {
  const std::string& doc = Document(static_cast<size_t>(state.range(0)));
  const std::string reply = pds::cleanForPrompt(doc);
  for (auto _ : state) {
    auto rebuilt = pds::RebuildFromResponse(doc, reply);
    if (!rebuilt) {
      state.SkipWithError("rebuild failed");
      return;
    }
    benchmark::DoNotOptimize(rebuilt->data());
  }
  // Both texts are tokenized: count them both.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (doc.size() + reply.size())));
}

// A product whose description has the given size; the other texts are of everyday length.
model::ProductDescription Product(size_t description_bytes) {
  model::ProductDescription pd;
  pd.ProductID = 42;
  pd.ShopID = 1;
  pd.LangID = 1;
  pd.Description = Document(description_bytes);
  pd.DescriptionShort = Document(2 << 10);
  pd.MetaDescription = "Stoneware mug with a speckled glaze & a comfortable handle";
  pd.MetaTitle = "Stoneware mug";
  pd.Name = "Salt & Pepper mills";
  pd.AvailableNow = "In stock";
  pd.AvailableLater = "Back in two weeks";
  pd.Usage = Document(16 << 10);
  return pd;
}

void WholeTranslationWithoutTheCall(benchmark::State& state) {
  const model::ProductDescription source = Product(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto request = pds::BuildTranslationRequest(source);
    auto result = request ? pds::ResolveTranslation(source, *request) : std::nullopt;
    if (!result) {
      state.SkipWithError("translation failed");
      return;
    }
    benchmark::DoNotOptimize(result->Description.data());
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * pds::TranslatedTextBytes(source)));
}

void ServedFromMemoryWithoutTheDatabase(benchmark::State& state) {
  const model::ProductDescription source = Product(static_cast<size_t>(state.range(0)));
  const std::vector<std::string> all(model::kUpdatableProductFields.begin(),
                                     model::kUpdatableProductFields.end());
  // The entries an echoing translator would have left.
  std::map<std::string, std::string> memory;
  const auto stored = translationService::Plan(source, all).value();
  for (const auto& p : stored) memory[p.hash] = p.cleaned;
  for (auto _ : state) {
    auto plan = translationService::Plan(source, all);
    if (!plan) {
      state.SkipWithError("plan failed");
      return;
    }
    for (const auto& p : *plan) {
      auto text = pds::ResolvePart(source, *p.field, memory.at(p.hash));
      if (!text) {
        state.SkipWithError("rebuild failed");
        return;
      }
      benchmark::DoNotOptimize(text->data());
    }
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * pds::TranslatedTextBytes(source)));
}

BENCHMARK(CleanForPrompt)->Arg(1 << 20)->Arg(40 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(RebuildFromResponse)->Arg(1 << 20)->Arg(40 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeTranslationWithoutTheCall)
    ->Arg(4 << 10)
    ->Arg(1 << 20)
    ->Arg(40 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ServedFromMemoryWithoutTheDatabase)
    ->Arg(4 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
