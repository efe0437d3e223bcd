// The tokenizer's memory stays linear in its input: every allocation of this program is
// counted, and the peak of live bytes while hostile inputs are read is bounded by a small
// multiple of their size.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "lib/xhtml/xhtml.hpp"

namespace {

std::atomic<size_t> live{0};
std::atomic<size_t> peak{0};

// Each block carries its size in front of it.
constexpr size_t kHeader = alignof(std::max_align_t);

void* Allocate(size_t n) {
  auto* p = static_cast<unsigned char*>(std::malloc(n + kHeader));
  if (!p) throw std::bad_alloc();
  *reinterpret_cast<size_t*>(p) = n;
  const size_t now = live.fetch_add(n) + n;
  size_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return p + kHeader;
}

void Release(void* q) {
  if (!q) return;
  auto* p = static_cast<unsigned char*>(q) - kHeader;
  live.fetch_sub(*reinterpret_cast<size_t*>(p));
  std::free(p);
}

}  // namespace

void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }

namespace {

std::string Repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Peak bytes allocated above the input while the whole input is tokenized.
size_t PeakWhileTokenizing(const std::string& in) {
  const size_t base = live.load();
  peak.store(base);
  {
    xhtml::Tokenizer tokenizer(in);
    xhtml::Token token;
    while (true) {
      auto more = tokenizer.Next(token);
      if (!more || !*more) break;
    }
  }
  return peak.load() - base;
}

TEST(XhtmlMemory, PeakIsLinearInTheInput) {
  struct Case {
    const char* what;
    std::string in;
  };
  const size_t n = 1 << 20;
  const Case cases[] = {
      {"deep nesting", Repeat("<a>", n / 3) + Repeat("</a>", n / 3)},
      {"unclosed nesting", Repeat("<a>", n / 3)},
      {"declarations at every level", Repeat("<p:a xmlns:p=\"u\">", n / 17)},
      {"many attributes", "<a " + Repeat("a=\"\" ", n / 6) + "/>"},
      {"text with references", Repeat("x&amp;&#x263A;&nbsp;", n / 20)},
      {"one huge value", "<a b=\"" + std::string(n, 'v') + "\"/>"},
      {"many small tokens", Repeat("<b/>t<!--c--><?p d?>", n / 20)},
  };
  for (const auto& c : cases) {
    const size_t used = PeakWhileTokenizing(c.in);
    // An attribute is four strings (128 bytes) for as little as 6 bytes of input, and a growing
    // vector briefly holds its old and new storage. Anything quadratic is far above.
    EXPECT_LE(used, 96 * c.in.size() + (64 << 10)) << c.what;
    // Doubling the input at most doubles the peak (with room for vector growth steps).
    const size_t twice = PeakWhileTokenizing(c.in + c.in);
    EXPECT_LE(twice, 3 * used + (64 << 10)) << c.what;
  }
}

}  // namespace
