#pragma once
// The process's line logger: every line on standard error, prefixed with the local
// date and time ("2025/03/01 14:05:09 "), written whole so that threads never interleave.

#include <fmt/format.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace logging {

using Attr = std::pair<std::string_view, std::string_view>;

// Writes all of data to the descriptor in as few writes as it takes; a log entry written in one
// call never interleaves with another thread's.
void WriteAll(int fd, std::string_view data);

// Writes one entry; a trailing line break is added unless the text ends with one.
void Print(std::string_view text);

template <class... Args>
void Printf(fmt::format_string<Args...> format, Args&&... args) {
  Print(fmt::format(format, std::forward<Args>(args)...));
}

// Error-level structured line: "ERROR message name=value ..."; a value with blanks,
// quotes or control characters is written quoted.
void Error(std::string_view message, std::initializer_list<Attr> attrs = {});

// Writes the line and ends the process with status 1.
[[noreturn]] void Fatal(std::string_view text);

// Double-quoted form with quotes, backslashes and control characters escaped (the "%q" form).
std::string Quote(std::string_view text);

// The local-time prefix for a given moment, without the trailing blank ("2025/03/01 14:05:09").
std::string Timestamp();

}  // namespace logging
