// The client's address behind trusted proxies, and the networks that name those proxies.

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

#include "lib/http/table.hpp"
#include "lib/http/text.hpp"

namespace http {
namespace {

// The sixteen bytes of an IPv6 address; IPv4 (dotted or mapped into IPv6) as ::ffff:a.b.c.d.
std::optional<std::array<uint8_t, 16>> ParseIP(std::string_view text) {
  if (text.empty() || text.size() > 45) return std::nullopt;
  char buf[46];
  std::memcpy(buf, text.data(), text.size());
  buf[text.size()] = '\0';
  std::array<uint8_t, 16> out{};
  in_addr v4{};
  if (::inet_pton(AF_INET, buf, &v4) == 1) {
    out[10] = out[11] = 0xff;
    std::memcpy(out.data() + 12, &v4, 4);
    return out;
  }
  if (::inet_pton(AF_INET6, buf, out.data()) == 1) return out;
  return std::nullopt;
}

bool IsMappedV4(const std::array<uint8_t, 16>& a) {
  static constexpr uint8_t kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return std::memcmp(a.data(), kPrefix, 12) == 0;
}

std::string Format(const std::array<uint8_t, 16>& a) {
  char buf[INET6_ADDRSTRLEN];
  if (IsMappedV4(a)) return ::inet_ntop(AF_INET, a.data() + 12, buf, sizeof buf);
  return ::inet_ntop(AF_INET6, a.data(), buf, sizeof buf);
}

bool Contains(const Network& net, const std::array<uint8_t, 16>& a) {
  const int full = net.prefix / 8, rest = net.prefix % 8;
  if (std::memcmp(net.bytes.data(), a.data(), full) != 0) return false;
  if (rest == 0) return true;
  const uint8_t mask = static_cast<uint8_t>(0xff << (8 - rest));
  return (net.bytes[full] & mask) == (a[full] & mask);
}

bool Trusted(std::span<const Network> trusted, const std::array<uint8_t, 16>& a) {
  for (const Network& net : trusted) {
    if (Contains(net, a)) return true;
  }
  return false;
}

}  // namespace

std::optional<Network> ParseNetwork(std::string_view text) {
  text = text::Trim(text);
  const size_t slash = text.find('/');
  auto ip = ParseIP(text.substr(0, slash));
  if (!ip) return std::nullopt;
  const bool v4 = IsMappedV4(*ip) && text.substr(0, slash).find(':') == std::string_view::npos;
  const int most = v4 ? 32 : 128;
  int prefix = most;
  if (slash != std::string_view::npos) {
    const std::string_view bits = text.substr(slash + 1);
    auto [end, ec] = std::from_chars(bits.data(), bits.data() + bits.size(), prefix);
    if (bits.empty() || ec != std::errc() || end != bits.data() + bits.size() || prefix < 0 ||
        prefix > most) {
      return std::nullopt;
    }
  }
  Network net{.bytes = *ip, .prefix = v4 ? prefix + 96 : prefix};
  // Host bits are cleared so that "10.1.2.3/8" means 10.0.0.0/8.
  for (int bit = net.prefix; bit < 128; ++bit) {
    net.bytes[bit / 8] &= static_cast<uint8_t>(~(0x80 >> (bit % 8)));
  }
  return net;
}

std::string ClientAddress(std::string_view peer, std::span<const std::string_view> forwarded,
                          std::span<const Network> trusted) {
  auto hop = ParseIP(peer);
  if (!hop) return std::string(peer);
  std::string client = Format(*hop);
  if (!Trusted(trusted, *hop)) return client;
  // Right to left: each proxy appends the address it received the request from, so the entries
  // left of the first untrusted one were written by a client and prove nothing.
  for (size_t h = forwarded.size(); h-- > 0;) {
    std::string_view list = forwarded[h];
    while (true) {
      const size_t comma = list.rfind(',');
      const std::string_view entry =
          text::Trim(comma == std::string_view::npos ? list : list.substr(comma + 1));
      if (!entry.empty()) {
        auto ip = ParseIP(entry);
        // Garbage ends the walk at the last proxy that was trusted to have written it.
        if (!ip) return client;
        client = Format(*ip);
        if (!Trusted(trusted, *ip)) return client;
      }
      if (comma == std::string_view::npos) break;
      list = list.substr(0, comma);
    }
  }
  return client;
}

const std::string& Ctx::ClientIP() const {
  if (!client_ip_) {
    std::vector<std::string_view> forwarded;
    const auto& trusted = router_.table_->trusted_proxies;
    if (!trusted.empty()) {
      for (const auto& [name, value] : request_.headers) {
        if (text::EqualFold(name, "X-Forwarded-For")) forwarded.push_back(value);
      }
    }
    client_ip_ = ClientAddress(request_.remote_ip, forwarded, trusted);
  }
  return *client_ip_;
}

}  // namespace http
