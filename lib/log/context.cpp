// The thread's request context and the process's line format.

#include <atomic>

#include "lib/log/log.hpp"

namespace logging {
namespace {
thread_local const Context* current = nullptr;
std::atomic<Format> format{Format::kText};
}  // namespace

// Out of line on purpose: code that suspends a coroutine may resume on another thread, and the
// compiler must not keep the thread-local's address across the switch.
__attribute__((noinline)) const Context* CurrentContext() noexcept { return current; }

__attribute__((noinline)) const Context* SwapContext(const Context* ctx) noexcept {
  const Context* previous = current;
  current = ctx;
  return previous;
}

void SetFormat(Format f) noexcept { format.store(f, std::memory_order_relaxed); }
Format CurrentFormat() noexcept { return format.load(std::memory_order_relaxed); }

}  // namespace logging
