#pragma once
// Connector/C's non-blocking calls driven to completion (internal to lib/sql). Each *_start call
// returns the events it waits for (MYSQL_WAIT_*), or 0 when done; the wait goes through
// async::WaitFd, so it suspends a request coroutine and blocks a plain thread.
//
// No connection is tied to a loop: a handle given a Watch (Attach) keeps its descriptor registered
// with the loop that waited last and moves it when a coroutine on another loop waits; one without
// (while it connects) wraps the descriptor for each wait only. So a connection taken from the pool
// may serve a coroutine on any loop next. One handle runs one call at a time; the pool hands a
// connection to one caller at a time.

#include <mysql.h>

#include <type_traits>

namespace async {
class Watch;
}

namespace sql::nonblock {

// Waits on the handle go through `watch` from now on; it must outlive the handle's last call
// (mysql_close included), and the handle must not reconnect under another descriptor number.
void Attach(MYSQL* mysql, async::Watch* watch);

// Waits for what `status` asks for and returns the events that happened, as _cont expects them
// (MYSQL_WAIT_TIMEOUT once the connector's own time limit has passed).
int Wait(MYSQL* mysql, int status);

// Runs a call of the shape start(&ret, handle, args...) / cont(&ret, handle, events).
template <class R, class H, class... A>
R Call(MYSQL* mysql, int (*start)(R*, H*, A...), int (*cont)(R*, H*, int), H* handle,
       std::type_identity_t<A>... args) {
  R ret{};
  int status = start(&ret, handle, args...);
  while (status != 0) status = cont(&ret, handle, Wait(mysql, status));
  return ret;
}

// The same for the calls without a result (freeing a result set, closing a connection).
template <class H>
void Call(MYSQL* mysql, int (*start)(H*), int (*cont)(H*, int), H* handle) {
  int status = start(handle);
  while (status != 0) status = cont(handle, Wait(mysql, status));
}

}  // namespace sql::nonblock
