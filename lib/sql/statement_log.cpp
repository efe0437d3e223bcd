/*
 * Turns a failed SQL statement into one log entry, a JSON line or two lines of plain text, and
 * sends it to standard output in a single write. Both forms pass the error through the same
 * filter, while the statement itself goes in unchanged.
 */
#include "lib/sql/statement_log.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include "lib/log/log.hpp"

namespace sql {
namespace {

// The server quotes the offending value in its duplicate-key text ("Duplicate entry 'a@b.test'
// for key 'email'"); the entry keeps the key and drops the value.
std::string WithoutValues(std::string_view error) {
  constexpr std::string_view kOpen = "Duplicate entry '", kClose = "' for key '";
  const size_t open = error.find(kOpen);
  if (open == std::string_view::npos) return std::string(error);
  // Searching from the end keeps a value that itself contains the closing text from ending the cut
  // early. For the example above the result is "Duplicate entry '?' for key 'email'"; an error
  // lacking either marker comes back whole.
  const size_t close = error.rfind(kClose);
  if (close == std::string_view::npos || close < open + kOpen.size()) return std::string(error);
  return fmt::format("{}?{}", error.substr(0, open + kOpen.size()), error.substr(close));
}

}  // namespace

void LogStatementFailure(std::string_view error, std::chrono::nanoseconds took, uint64_t rows,
                         std::string_view statement) {
  double ms = std::chrono::duration<double, std::milli>(took).count();
  if (logging::CurrentFormat() == logging::Format::kJson) {
    const logging::Field fields[] = {
        {"duration_ms", fmt::format("{:.3f}", ms), true},
        {"rows", std::to_string(rows), true},
        {"statement", std::string(statement)},
    };
    logging::WriteAll(STDOUT_FILENO, logging::JsonLine("error", WithoutValues(error), fields));
    return;
  }
  std::string entry = fmt::format("{} {}\n[{:.3f}ms] [rows:{}] {}", logging::Timestamp(),
                                  WithoutValues(error), ms, rows, statement);
  logging::WriteAll(STDOUT_FILENO, logging::WithRequestId(std::move(entry)));
}

}  // namespace sql
