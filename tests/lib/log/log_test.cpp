/*
 * Checks the text form of log lines as they arrive on standard error. Each test runs a logging
 * call inside CaptureStderr, then compares the whole line or the part after its time stamp.
 */
#include "lib/log/log.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>

namespace {

// Captures what the logger writes to standard error while `fn` runs.
template <class Fn>
std::string CaptureStderr(Fn fn) {
  std::FILE* tmp = std::tmpfile();
  // Keeps a second descriptor for the real standard error, the only way back once dup2 has
  // replaced it.
  int saved = dup(STDERR_FILENO);
  dup2(fileno(tmp), STDERR_FILENO);
  fn();
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string out;
  std::rewind(tmp);
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, tmp)) out.append(buf, n);
  std::fclose(tmp);
  return out;
}

TEST(Log, LinesCarryTheLocalDateAndTime) {
  std::string out = CaptureStderr([] { logging::Printf("Starting server on {}", "0.0.0.0:3000"); });
  EXPECT_TRUE(std::regex_match(
      out,
      std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} Starting server on 0\.0\.0\.0:3000\n)")))
      << out;
}

TEST(Log, TextEndingInLineBreakGetsNoSecond) {
  std::string out = CaptureStderr([] { logging::Print("a\nb\n\n"); });
  // Skips the time stamp: 10 characters of date, a blank, 8 of time and another blank make 20.
  EXPECT_EQ(out.substr(20), "a\nb\n\n");
}

TEST(Log, ErrorLinesQuoteValuesWithBlanks) {
  struct Case {
    std::string value;
    std::string written;
  };
  // A value is quoted when it holds blanks or quotes, and also when it is empty, so that the field
  // still shows a value.
  const Case cases[] = {
      {"refused", "error=refused"},
      {"dial tcp: connection refused", "error=\"dial tcp: connection refused\""},
      {"say \"hi\"", "error=\"say \\\"hi\\\"\""},
      {"", "error=\"\""},
  };
  for (const Case& c : cases) {
    std::string out = CaptureStderr([&] {
      logging::Error("⚠️ No connection", {{"error", c.value}});
    });
    EXPECT_EQ(out.substr(20), "ERROR ⚠️ No connection " + c.written + "\n") << c.value;
  }
}

}  // namespace
