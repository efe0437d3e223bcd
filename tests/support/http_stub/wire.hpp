#pragma once
// The stub's side of HTTP/1.1 on a connected socket: one request in, one reply out.

#include <optional>
#include <string>

#include "tests/support/http_stub/http_stub.hpp"

namespace http_stub::wire {

// Reads one request; nullopt when the peer closed, the socket failed or the request was
// malformed. `buffer` keeps bytes that arrived after the request (pipelining, keep-alive).
std::optional<Request> ReadRequest(int fd, std::string& buffer);

bool WriteAll(int fd, std::string_view bytes);
std::string Serialize(const Reply& reply, bool close);

// The value of `name` in "a=1&b=2"; nullopt when absent.
std::optional<std::string> Param(std::string_view pairs, std::string_view name);

}  // namespace http_stub::wire
