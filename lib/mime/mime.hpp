#pragma once
// Internet messages (RFC 5322 with MIME) as mail readers and spam filters expect them: an ASCII
// header block with a Date and a Message-ID, text outside ASCII as encoded words, and a
// plain-text part before the HTML one (multipart/alternative).

#include <chrono>
#include <string>
#include <string_view>

#include "lib/errors/errors.hpp"

namespace mime {

struct Message {
  std::string from_name;  // display name; may be empty
  std::string from_address;
  std::string to;          // one plain address
  std::string subject;     // UTF-8
  std::string message_id;  // "<id@domain>", see NewMessageID
  std::chrono::system_clock::time_point date;
  std::string text;  // UTF-8; empty: the message is the HTML part alone
  std::string html;  // UTF-8
};

// The header block, an empty line and the body, every line ending in CR LF and none longer than
// 998 octets. Fails only when the random source does (the part boundary is random).
errors::Result<std::string> Compose(const Message& m);

// "<32 random hex digits@domain>" on the domain of `sender` (after its last '@'), or on
// "localhost" when that is empty or not a plain host name.
errors::Result<std::string> NewMessageID(std::string_view sender);

// RFC 5322 date-time in the process's time zone: "Sun, 03 Jan 2027 07:25:23 +0100".
std::string FormatDate(std::chrono::system_clock::time_point t);

// An unstructured header value (Subject): unchanged when it is printable ASCII, else folded
// encoded words (RFC 2047, Q encoding) that never split a UTF-8 character.
std::string EncodeText(std::string_view text);

// A display name: unchanged when it is ASCII words, quoted when it is other printable ASCII,
// else encoded words.
std::string EncodeDisplayName(std::string_view name);

// Quoted-printable (RFC 2045) with CR LF line ends and lines of at most 76 characters.
std::string QuotedPrintable(std::string_view body);

}  // namespace mime
