#pragma once
// Where product texts are parsed: small texts where the request runs, large ones on the CPU
// pool, so that a few megabytes of decoding or tokenizing never hold up the event loop that
// serves every other request on it.

#include <cstddef>
#include <type_traits>
#include <utility>

#include "lib/async/async.hpp"
#include "lib/errors/errors.hpp"

namespace productDescriptionService {

// From this many bytes of text on, parsing leaves the event loop.
inline constexpr size_t kOffloadBytes = size_t{32} * 1024;

// The job's result; the pool's error when its queue is full.
template <class F>
auto OnCpuWhenLarge(size_t bytes, F&& job) -> errors::Result<std::invoke_result_t<F&>> {
  if (bytes >= kOffloadBytes) return async::OnCpu(std::forward<F>(job));
  return job();
}

}  // namespace productDescriptionService
