// Recover and RequestLogger.

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>

#include "lib/http/failure.hpp"
#include "lib/http/table.hpp"
#include "lib/log/log.hpp"
#include "lib/tz/tz.hpp"

namespace http {

// Must run inside a catch handler: the bare throw raises the exception being handled again so that
// its type picks the text, and with none being handled it would end the process through
// std::terminate.
std::string CurrentFailureText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    // Building a std::string from a null pointer is undefined, so a thrown null gets a text of its
    // own.
    return s ? s : "(null)";
  } catch (int v) {
    return std::to_string(v);
  } catch (long v) {
    return std::to_string(v);
  } catch (...) {
    return "unknown failure";
  }
}

Handler Recover() {
  return [](Ctx& c) -> Result { return CatchFailure([&] { return c.Next(); }); };
}

namespace {

using Clock = std::chrono::steady_clock;

// "HH:MM:SS" in local time, recomputed by each thread at most every half second.
const std::string& ClockText() {
  // Each thread keeps its own copy, so no lock is needed. The zero time point makes the first call
  // fill the text, and the returned reference changes with that thread's next refresh.
  thread_local Clock::time_point next{};
  thread_local std::string text;
  const auto now = Clock::now();
  if (now >= next) {
    const std::time_t t = std::time(nullptr);
    const std::tm tm = tz::Local(t);
    text = fmt::format("{:02}:{:02}:{:02}", tm.tm_hour, tm.tm_min, tm.tm_sec);
    next = now + std::chrono::milliseconds(500);
  }
  return text;
}

std::string Trimmed(double value, std::string_view unit) {
  // Three decimals guarantee a point, which stops the loop before it eats zeros of the whole part:
  // 100.000 becomes 100 and 1.500 becomes 1.5.
  std::string s = fmt::format("{:.3f}", value);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s.append(unit);
}

std::string Latency(std::chrono::nanoseconds d) {
  const double ns = static_cast<double>(d.count());
  if (ns < 1e3) return fmt::format("{}ns", d.count());
  if (ns < 1e6) return Trimmed(ns / 1e3, "µs");
  if (ns < 1e9) return Trimmed(ns / 1e6, "ms");
  return Trimmed(ns / 1e9, "s");
}

}  // namespace

Handler RequestLogger() {
  return [](Ctx& c) -> Result {
    const auto start = Clock::now();
    // An exception passes by unlogged: Recover, earlier in the chain, answers it.
    Result result = c.Next();
    std::string error_text;
    // The error is answered before the line is built, so the status logged is the one the error
    // handler leaves, and its time counts in the latency.
    if (!result) {
      error_text = result.error().What();
      AnswerError(c, c.AppErrorHandler(), result.error());
    }
    const auto latency = Clock::now() - start;
    if (logging::CurrentFormat() == logging::Format::kJson) {
      const double ms = std::chrono::duration<double, std::milli>(latency).count();
      const logging::Field fields[] = {
          {"ip", c.ClientIP()},
          {"status", std::to_string(c.StatusCode()), true},
          {"latency_ms", fmt::format("{:.3f}", ms), true},
          {"method", std::string(c.Method())},
          {"path", std::string(c.Path())},
          {"error", std::move(error_text)},
      };
      logging::WriteAll(STDOUT_FILENO, logging::JsonLine("info", "request", fields));
      // The error was already answered above, so success is returned; passing it on would have
      // earlier steps handle it a second time.
      return {};
    }
    // The request id (see RequestID) closes the line.
    logging::WriteAll(STDOUT_FILENO,
                      logging::WithRequestId(fmt::format(
                          "[{}] {} {} - {} {} {} {}", ClockText(), c.ClientIP(), c.StatusCode(),
                          Latency(latency), c.Method(), c.Path(), error_text)));
    return {};
  };
}

}  // namespace http
