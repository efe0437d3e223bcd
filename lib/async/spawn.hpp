#pragma once
// Starting coroutines: the one place that ties lib/async to Asio. Included only by the event-loop
// code that spawns request coroutines (the HTTP server, tests), never by ordinary callers.

#include <boost/asio/any_io_executor.hpp>
#include <functional>

namespace async {

// Runs fn as a stackful coroutine on ex (whose handlers must run one at a time). Stacks come
// from a per-thread free list, so a busy loop does not map and unmap one per request. An
// exception that escapes fn ends the process: callers catch what they can handle.
void Spawn(const boost::asio::any_io_executor& ex, std::function<void()> fn);

// Size of each coroutine stack.
inline constexpr size_t kStackSize = size_t{256} * 1024;

}  // namespace async
