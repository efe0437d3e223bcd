#include "lib/sql/statement_log.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include "lib/log/log.hpp"

namespace sql {

void LogStatementFailure(std::string_view error, std::chrono::nanoseconds took, uint64_t rows,
                         std::string_view statement) {
  double ms = std::chrono::duration<double, std::milli>(took).count();
  if (logging::CurrentFormat() == logging::Format::kJson) {
    const logging::Field fields[] = {
        {"duration_ms", fmt::format("{:.3f}", ms), true},
        {"rows", std::to_string(rows), true},
        {"statement", std::string(statement)},
    };
    logging::WriteAll(STDOUT_FILENO, logging::JsonLine("error", error, fields));
    return;
  }
  std::string entry = fmt::format("{} {}\n[{:.3f}ms] [rows:{}] {}", logging::Timestamp(), error,
                                  ms, rows, statement);
  logging::WriteAll(STDOUT_FILENO, logging::WithRequestId(std::move(entry)));
}

}  // namespace sql
