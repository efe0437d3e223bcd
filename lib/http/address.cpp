// The listen address: "host:port", the host an IPv4 address or a name to resolve.

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>

#include "lib/http/server.hpp"

namespace http {
namespace {

// The host's IPv4 addresses, in the resolver's order; empty when it has none.
std::vector<asio::ip::address_v4> Resolve(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Without a socket type the resolver may list one address several times, once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::vector<asio::ip::address_v4> out;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return out;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    // The resolver gives network byte order, while address_v4 takes its integer in host order.
    const asio::ip::address_v4 ip(ntohl(in->sin_addr.s_addr));
    if (std::find(out.begin(), out.end(), ip) == out.end()) out.push_back(ip);
  }
  ::freeaddrinfo(found);
  return out;
}

}  // namespace

errors::Result<ListenAddress> ResolveListenAddress(std::string_view address) {
  const size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) {
    return errors::Fail(
        errors::Errorf("listen tcp4: address {}: missing port in address", address));
  }
  std::string host(address.substr(0, colon));
  const std::string_view port_text = address.substr(colon + 1);
  unsigned port = 0;
  auto [end, perr] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // The end check refuses trailing characters, as in "80x", and an empty port fails in from_chars.
  // Port 0 passes.
  if (perr != std::errc() || end != port_text.data() + port_text.size() || port > 65535) {
    return errors::Fail(errors::Errorf("listen tcp4: address {}: invalid port", address));
  }
  ListenAddress out;
  out.port = static_cast<unsigned short>(port);
  if (host.empty()) host = "0.0.0.0";
  boost::system::error_code ec;
  const asio::ip::address_v4 ip = asio::ip::make_address_v4(host, ec);
  // A dotted address needs no lookup and gives one host, while a name may give several.
  out.hosts = ec ? Resolve(host) : std::vector{ip};
  if (out.hosts.empty()) {
    return errors::Fail(errors::Errorf("listen tcp4: lookup {}: no such host", host));
  }
  return out;
}

}  // namespace http
