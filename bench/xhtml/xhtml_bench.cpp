// Tokenizer throughput on generated XHTML, beside libxml2's SAX2 parser on the same bytes.

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstring>
#include <map>
#include <string>

#include "bench/xhtml/document.hpp"
#include "lib/xhtml/xhtml.hpp"

namespace {

// Builds each size once and keeps it for the process, before the timed loops start. References
// into a std::map survive later insertions, so the one a benchmark holds stays valid when another
// size is added.
const std::string& Document(size_t bytes) {
  static std::map<size_t, std::string> cache;
  auto [it, fresh] = cache.try_emplace(bytes);
  if (fresh) it->second = xhtml_bench::GenerateDocument(bytes);
  return it->second;
}

void Tokenizer(benchmark::State& state) {
  const std::string& doc = Document(static_cast<size_t>(state.range(0)));
  size_t tokens = 0;
  for (auto _ : state) {
    xhtml::Tokenizer tokenizer(doc);
    xhtml::Token token;
    // Starts over on each pass, so the counter reports the tokens of one document and not a sum
    // over iterations.
    tokens = 0;
    while (true) {
      // An error ends the benchmark, false marks the end of input, and true means token was
      // filled.
      auto more = tokenizer.Next(token);
      if (!more) {
        state.SkipWithError(more.error().message.c_str());
        return;
      }
      if (!*more) break;
      ++tokens;
      benchmark::DoNotOptimize(token.text.data());
    }
  }
  state.counters["tokens"] = static_cast<double>(tokens);
  // Uses the real size, which exceeds the requested one because the generator appends whole
  // sections and a closing tag.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

// The callbacks only count, as the tokenizer's loop does.
void CountStart(void* user, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**,
                int, int, const xmlChar**) {
  // user is the address of events, as given to xmlSAXUserParseMemory.
  ++*static_cast<size_t*>(user);
}
void CountEnd(void* user, const xmlChar*, const xmlChar*, const xmlChar*) {
  ++*static_cast<size_t*>(user);
}
void CountText(void* user, const xmlChar*, int) { ++*static_cast<size_t*>(user); }
void CountComment(void* user, const xmlChar*) { ++*static_cast<size_t*>(user); }
void CountPi(void* user, const xmlChar*, const xmlChar*) { ++*static_cast<size_t*>(user); }

void Libxml2Sax(benchmark::State& state) {
  const std::string& doc = Document(static_cast<size_t>(state.range(0)));
  xmlInitParser();
  xmlSAXHandler sax;
  // Callbacks left null are skipped by libxml2, so no tree is built.
  std::memset(&sax, 0, sizeof sax);
  // Without this mark libxml2 treats the handler as SAX1 and ignores the namespace-aware element
  // callbacks.
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = CountStart;
  sax.endElementNs = CountEnd;
  sax.characters = CountText;
  sax.ignorableWhitespace = CountText;
  sax.comment = CountComment;
  sax.processingInstruction = CountPi;
  size_t events = 0;
  for (auto _ : state) {
    events = 0;
    // The length parameter is an int; the largest argument below, 40 << 20 = 41943040, fits.
    if (xmlSAXUserParseMemory(&sax, &events, doc.data(), static_cast<int>(doc.size())) != 0) {
      state.SkipWithError("libxml2 refused the document");
      return;
    }
  }
  // Need not equal the tokenizer's count, since libxml2 may deliver one run of text in several
  // calls.
  state.counters["events"] = static_cast<double>(events);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

BENCHMARK(Tokenizer)->Arg(1 << 20)->Arg(40 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(Libxml2Sax)->Arg(1 << 20)->Arg(40 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
