#include "lib/sql/statement_log.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include "lib/log/log.hpp"

namespace sql {

void LogStatementFailure(std::string_view error, std::chrono::nanoseconds took, uint64_t rows,
                         std::string_view statement) {
  double ms = std::chrono::duration<double, std::milli>(took).count();
  std::string entry = fmt::format("{} {}\n[{:.3f}ms] [rows:{}] {}\n", logging::Timestamp(), error,
                                  ms, rows, statement);
  logging::WriteAll(STDOUT_FILENO, entry);
}

}  // namespace sql
