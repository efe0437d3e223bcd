/*
 * Bridges Connector/C's wait requests to lib/async: Attach stores a Watch in the handle's user
 * data, and Wait finds it there, translates the events and waits on the socket.
 */
#include "lib/sql/nonblock.hpp"

#include <chrono>

#include "lib/async/async.hpp"

namespace sql::nonblock {
namespace {
constexpr const char* kWatch = "norvo.watch";
}

void Attach(MYSQL* mysql, async::Watch* watch) {
  mysql_optionsv(mysql, MARIADB_OPT_USERDATA, const_cast<char*>(kWatch), static_cast<void*>(watch));
}

int Wait(MYSQL* mysql, int status) {
  int events = 0;
  // Exceptional conditions are waited for as readability, and line up again with the request
  // below.
  if (status & (MYSQL_WAIT_READ | MYSQL_WAIT_EXCEPT)) events |= async::kReadable;
  if (status & MYSQL_WAIT_WRITE) events |= async::kWritable;
  std::chrono::milliseconds timeout(-1);
  if (status & MYSQL_WAIT_TIMEOUT)
    timeout = std::chrono::milliseconds(mysql_get_timeout_value_ms(mysql));
  void* watch = nullptr;
  mysql_get_optionv(mysql, MARIADB_OPT_USERDATA, const_cast<char*>(kWatch), &watch);
  const int fd = mysql_get_socket(mysql);
  const int happened = watch != nullptr
                           ? static_cast<async::Watch*>(watch)->Wait(fd, events, timeout)
                           : async::WaitFd(fd, events, timeout);
  int ready = 0;
  // Masked with `status`, so a call that asked only for MYSQL_WAIT_READ is not told of
  // MYSQL_WAIT_EXCEPT.
  if (happened & async::kReadable) ready |= status & (MYSQL_WAIT_READ | MYSQL_WAIT_EXCEPT);
  if (happened & async::kWritable) ready |= MYSQL_WAIT_WRITE;
  if (happened & async::kTimedOut) ready |= MYSQL_WAIT_TIMEOUT;
  return ready;
}

}  // namespace sql::nonblock
