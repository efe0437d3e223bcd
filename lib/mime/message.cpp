/*
 * Builds a mail message as one string: a header block, then either the HTML part alone or a
 * plain-text and an HTML part set between boundary lines. Compose appends everything to one output
 * string through Header and Part, and Part has Encode scan the body first, because the chosen
 * transfer encoding must be named in the headers that precede it. Compose formats the date itself
 * but writes the Message-ID as it finds it in the Message.
 */
#include <algorithm>
#include <array>
#include <cstdio>

#include "lib/crypto/crypto.hpp"
#include "lib/mime/mime.hpp"
#include "lib/tz/tz.hpp"

namespace mime {
namespace {

constexpr size_t kMaxLine = 998;  // octets, without CR LF (RFC 5322 section 2.1.1)

// A body line by line with CR LF ends.
std::string CrLf(std::string_view body) {
  std::string out;
  // Leaves room for one added CR per 32 octets; shorter lines only make the string grow again.
  out.reserve(body.size() + body.size() / 32);
  for (size_t i = 0; i < body.size(); ++i) {
    // The CR of a CR LF pair is dropped here and put back at its LF, so "a\nb" and "a\r\nb" both
    // become "a\r\nb".
    if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') continue;
    if (body[i] == '\n') out.push_back('\r');
    out.push_back(body[i]);
  }
  return out;
}

// The least transformation a part needs: as it is when its lines fit (7bit for ASCII, 8bit for
// UTF-8), quoted-printable when a line is too long or holds a NUL or a lone CR.
struct Encoded {
  std::string_view name;
  std::string body;
};

// Stops at the first octet that rules out sending the body as it is: a line of 998 octets passes,
// the 999th turns the whole part into quoted-printable. An empty body is 7bit.
Encoded Encode(std::string_view body) {
  bool ascii = true;
  size_t line = 0;
  for (size_t i = 0; i < body.size(); ++i) {
    const auto c = static_cast<unsigned char>(body[i]);
    if (c == '\n') {
      line = 0;
      continue;
    }
    const bool lone_cr = c == '\r' && (i + 1 == body.size() || body[i + 1] != '\n');
    // The CR of a CR LF pair is not counted, as the limit leaves out the line end.
    if (c == 0 || lone_cr || (c != '\r' && ++line > kMaxLine)) {
      return {"quoted-printable", QuotedPrintable(body)};
    }
    ascii = ascii && c < 0x80;
  }
  return {ascii ? "7bit" : "8bit", CrLf(body)};
}

// Writes the value unchanged; encoding is up to the caller, as Compose does for the subject and
// the display name.
void Header(std::string& out, std::string_view name, std::string_view value) {
  out.append(name).append(": ").append(value).append("\r\n");
}

// The part headers and body of one text part.
void Part(std::string& out, std::string_view subtype, std::string_view body) {
  Encoded e = Encode(body);
  Header(out, "Content-Type", "text/" + std::string(subtype) + "; charset=utf-8");
  Header(out, "Content-Transfer-Encoding", e.name);
  // This empty line ends the part's headers, and for a message of HTML alone it ends the message's
  // whole header block.
  out.append("\r\n").append(e.body);
}

bool HostName(std::string_view domain) {
  return !domain.empty() && domain.size() <= 253 && !domain.starts_with('.') &&
         !domain.ends_with('.') && domain.find("..") == std::string_view::npos &&
         std::ranges::all_of(domain, [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '.';
         });
}

}  // namespace

std::string FormatDate(std::chrono::system_clock::time_point t) {
  // Indexed by tm_wday (0 is Sunday) and tm_mon (0 is January); fixed names keep the date English
  // in any locale.
  static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const time_t secs = std::chrono::system_clock::to_time_t(t);
  const std::tm tm = tz::Local(secs);
  const long offset = tm.tm_gmtoff / 60;  // minutes east of UTC
  // The sign is printed apart from the digits, since / and % of a negative offset would give
  // negative parts: -12600 seconds are -210 minutes, printed as "-0330".
  const long magnitude = offset < 0 ? -offset : offset;
  std::array<char, 64> buf{};
  std::snprintf(buf.data(), buf.size(), "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                kDays[tm.tm_wday], tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour,
                tm.tm_min, tm.tm_sec, offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return buf.data();
}

errors::Result<std::string> NewMessageID(std::string_view sender) {
  auto unique = crypto::RandomHex(16);
  if (!unique) return errors::Fail(unique.error());
  const size_t at = sender.rfind('@');
  std::string_view domain = at == std::string_view::npos ? "" : sender.substr(at + 1);
  // A sender without '@', or with nothing after it, arrives here with an empty domain, which
  // HostName refuses.
  if (!HostName(domain)) domain = "localhost";
  return "<" + *unique + "@" + std::string(domain) + ">";
}

errors::Result<std::string> Compose(const Message& m) {
  std::string out;
  Header(out, "From", EncodeDisplayName(m.from_name) + " <" + m.from_address + ">");
  Header(out, "To", m.to);
  Header(out, "Subject", EncodeText(m.subject));
  Header(out, "Date", FormatDate(m.date));
  Header(out, "Message-ID", m.message_id);
  Header(out, "MIME-Version", "1.0");
  if (m.text.empty()) {
    Part(out, "html", m.html);
    // The closing line end is added only when missing; with an empty body the header block's own
    // empty line already supplies it.
    if (!out.ends_with("\r\n")) out.append("\r\n");
    return out;
  }
  // "=_" cannot start a quoted-printable escape, and the random rest no text part holds.
  std::string boundary;
  do {
    auto random = crypto::RandomHex(12);
    if (!random) return errors::Fail(random.error());
    boundary = "=_" + *random;
  } while (m.text.find(boundary) != std::string::npos || m.html.find(boundary) != std::string::npos);
  Header(out, "Content-Type", "multipart/alternative; boundary=\"" + boundary + "\"");
  out.append("\r\n");
  // Mail readers show the last alternative they can handle, so the HTML part must follow the plain
  // one.
  for (auto [subtype, body] : {std::pair{"plain", std::string_view(m.text)},
                               std::pair{"html", std::string_view(m.html)}}) {
    out.append("--").append(boundary).append("\r\n");
    Part(out, subtype, body);
    out.append("\r\n");  // belongs to the delimiter, not to the part
  }
  out.append("--").append(boundary).append("--\r\n");
  return out;
}

}  // namespace mime
