#pragma once
// The entry written to standard output for a failed statement.

#include <chrono>
#include <cstdint>
#include <string_view>

namespace sql {

// "<date> <time> <error>\n[<ms>ms] [rows:<n>] <statement>\n", with " request_id=<id>" before
// the last line break while a request runs, or one JSON line (lib/log); in one write so that
// entries of concurrent statements never interleave.
void LogStatementFailure(std::string_view error, std::chrono::nanoseconds took, uint64_t rows,
                         std::string_view statement);

}  // namespace sql
