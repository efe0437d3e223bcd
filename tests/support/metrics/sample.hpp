#pragma once
// One sample read off a scrape in the Prometheus text format.

#include <string>

namespace metricstest {

// The value of the series' sample line as written, or "" when the series is not there.
inline std::string Sample(const std::string& scrape, const std::string& series) {
  const size_t at = scrape.find("\n" + series + " ");
  if (at == std::string::npos) return "";
  const size_t start = at + 1 + series.size() + 1;
  return scrape.substr(start, scrape.find('\n', start) - start);
}

// As a number; 0 for a series not there (a counter not made yet).
inline double Value(const std::string& scrape, const std::string& series) {
  const std::string value = Sample(scrape, series);
  return value.empty() ? 0 : std::stod(value);
}

}  // namespace metricstest
