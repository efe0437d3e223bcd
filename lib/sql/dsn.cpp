/*
 * Turns a connection string into Options, working on views of the text and copying just the parts
 * it keeps. ParseDSN splits the string into credentials, address and the tail after the slash,
 * then hands the address to ParseAddress and whatever follows a '?' to ParseParams. Parts left out
 * keep the defaults of Options. The first error ends the parse, so a caller gets either complete
 * options or an "invalid DSN" message.
 */
#include <charconv>

#include "lib/sql/sql.hpp"

namespace sql {
namespace {

errors::Error Invalid(std::string_view why) { return errors::Errorf("invalid DSN: {}", why); }

// The result says whether the text was recognised, not which value it held: the comma expression
// assigns `out` first and then yields true. On no match `out` is left alone.
bool ParseBool(std::string_view v, bool& out) {
  if (v == "1" || v == "true" || v == "True" || v == "TRUE") return out = true, true;
  if (v == "0" || v == "false" || v == "False" || v == "FALSE") return out = false, true;
  return false;
}

errors::Status ParseAddress(std::string_view net, Options& opts) {
  if (net.empty()) return {};  // defaults: 127.0.0.1:3306
  if (!net.starts_with("tcp(") || !net.ends_with(")")) {
    return errors::Fail(Invalid("only the form tcp(host:port) is supported for the address"));
  }
  // Drops "tcp(" and ")", five characters in all: the 12 of "tcp(db:3307)" leave the 7 of
  // "db:3307".
  std::string_view addr = net.substr(4, net.size() - 5);
  // The last ':' is taken because a bracketed IPv6 host has its own: "[::1]:3307" splits into
  // "[::1]" and "3307", and the brackets come off below.
  size_t colon = addr.rfind(':');
  std::string_view host = colon == std::string_view::npos ? addr : addr.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  opts.host = host.empty() ? "127.0.0.1" : std::string(host);
  if (colon == std::string_view::npos) return {};
  std::string_view port = addr.substr(colon + 1);
  unsigned value = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  // from_chars stops at the first non-digit without failing, so the end check is what refuses
  // "33x". Overflow shows in `ec`, while 70000 fits an unsigned and needs the range test.
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value > 65535) {
    return errors::Fail(Invalid(fmt::format("bad port {:?}", port)));
  }
  opts.port = value;
  return {};
}

errors::Status ParseParams(std::string_view query, Options& opts) {
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    // Moves past the pair before looking at it, so skipping an empty pair, as between the two '&'
    // of "a&&b", still brings the loop nearer its end.
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos) {
      return errors::Fail(Invalid(fmt::format("parameter {:?} has no value", pair)));
    }
    std::string_view key = pair.substr(0, eq), value = pair.substr(eq + 1);
    bool flag = false;
    if (key == "charset") {
      if (value.empty()) return errors::Fail(Invalid("empty charset"));
      opts.charset = std::string(value);
    } else if (key == "parseTime") {
      // Date-time columns always come back as time values; the flag is only checked.
      if (!ParseBool(value, flag)) return errors::Fail(Invalid("parseTime is not a boolean"));
    } else if (key == "loc") {
      // Times are always converted in the process's local zone.
      if (value != "Local") return errors::Fail(Invalid("only loc=Local is supported"));
    } else {
      return errors::Fail(Invalid(fmt::format("unknown parameter {:?}", key)));
    }
  }
  return {};
}

}  // namespace

errors::Result<Options> ParseDSN(std::string_view dsn) {
  Options opts;
  std::string_view userinfo, net, tail;
  bool has_userinfo = false;
  // The address ends the credentials: the last "@tcp(" leaves the password free to hold ':',
  // '@' and '/'.
  if (size_t tcp = dsn.rfind("@tcp("); tcp != std::string_view::npos || dsn.starts_with("tcp(")) {
    size_t net_start = tcp == std::string_view::npos ? 0 : tcp + 1;
    // In "root:p@ss/w@tcp(db:3307)/app" the match is at index 11: the 11 characters before it are
    // the credentials and the address starts at 12.
    if (tcp != std::string_view::npos) userinfo = dsn.substr(0, tcp), has_userinfo = true;
    size_t close = dsn.find(')', net_start);
    if (close == std::string_view::npos) return errors::Fail(Invalid("unclosed address"));
    net = dsn.substr(net_start, close + 1 - net_start);
    tail = dsn.substr(close + 1);
    if (!tail.starts_with('/')) {
      return errors::Fail(Invalid("missing the '/' before the database name"));
    }
    tail.remove_prefix(1);
  } else {
    // Without a tcp address, "root@/app" gives the user root and an empty `net`, which
    // ParseAddress accepts as the default address; it refuses any other text found there.
    size_t slash = dsn.rfind('/');
    if (slash == std::string_view::npos) {
      return errors::Fail(Invalid("missing the '/' before the database name"));
    }
    std::string_view head = dsn.substr(0, slash);
    tail = dsn.substr(slash + 1);
    size_t at = head.rfind('@');
    if (at != std::string_view::npos) userinfo = head.substr(0, at), has_userinfo = true;
    net = at == std::string_view::npos ? head : head.substr(at + 1);
  }
  if (has_userinfo) {
    size_t colon = userinfo.find(':');
    opts.user = std::string(userinfo.substr(0, colon));
    if (colon != std::string_view::npos) opts.password = std::string(userinfo.substr(colon + 1));
  }
  if (auto st = ParseAddress(net, opts); !st) return errors::Fail(st.error());

  size_t question = tail.find('?');
  opts.database = std::string(tail.substr(0, question));
  if (question != std::string_view::npos) {
    if (auto st = ParseParams(tail.substr(question + 1), opts); !st) {
      return errors::Fail(st.error());
    }
  }
  return opts;
}

}  // namespace sql
