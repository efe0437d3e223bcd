#pragma once
// The process's line logger: every line on standard error, prefixed with the local
// date and time ("2025/03/01 14:05:09 "), written whole so that threads never interleave.

#include <fmt/format.h>

#include <initializer_list>
#include <span>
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

// --- the request a line belongs to ---

// What every line written on behalf of one request carries. The request's code sets it for the
// thread it runs on; lib/async moves it with a coroutine that suspends and hands it to the
// offload pools' jobs, so lines written there carry it too.
struct Context {
  std::string request_id;
};
// The context of the work running on this thread; null when none.
const Context* CurrentContext() noexcept;
// Makes ctx (null: none) the thread's context and returns the one it replaces.
const Context* SwapContext(const Context* ctx) noexcept;
// Sets a context for a scope and puts the previous one back.
class ScopedContext {
 public:
  explicit ScopedContext(const Context* ctx) noexcept : previous_(SwapContext(ctx)) {}
  ~ScopedContext() { SwapContext(previous_); }
  ScopedContext(const ScopedContext&) = delete;
  ScopedContext& operator=(const ScopedContext&) = delete;

 private:
  const Context* previous_;
};

// --- line format ---

// kText: the lines described above. kJson: every line (the line logger's, the request log's,
// the statement log's) is one JSON object {"time", "level", "msg", "request_id"?, fields...}.
enum class Format { kText, kJson };
void SetFormat(Format format) noexcept;
Format CurrentFormat() noexcept;

// A member of a JSON line: text, or a number written as it is.
struct Field {
  std::string_view key;
  std::string value;
  bool number = false;
};
// The JSON line for level ("info", "error", "fatal"), message and fields, with a line break;
// "request_id" comes from the thread's context when there is one.
std::string JsonLine(std::string_view level, std::string_view message,
                     std::span<const Field> fields = {});
// A JSON string literal of the text (quotes included); invalid UTF-8 bytes become U+FFFD.
std::string JsonString(std::string_view text);

// The text line with " request_id=<id>" of the thread's context put before its final line
// break (a break is added when it has none).
std::string WithRequestId(std::string line);

// A line written to the descriptor as it is (standard output's error lines of the clients),
// with the request id appended in the text format, or as a JSON error line.
void Line(int fd, std::string_view text);

}  // namespace logging
