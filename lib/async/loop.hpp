#pragma once
// For the owner of an event loop (it exposes Asio, unlike async.hpp).

#include <boost/asio/execution_context.hpp>
#include <chrono>

namespace async {

// Waits until no coroutine of `ctx` waits to be resumed and no thread is still resuming one, at
// most `limit`; false when the limit passed first. Call it after the loop stopped and before
// destroying it: a thread that resumed a coroutine touches the loop's executor for a moment after
// handing the coroutine over.
bool AwaitResumptions(boost::asio::execution_context& ctx, std::chrono::milliseconds limit);

}  // namespace async
