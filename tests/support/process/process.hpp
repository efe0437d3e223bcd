#pragma once
// A child program under a test's control: chosen arguments, environment and working directory;
// its standard output and error captured while it runs; signals; exit with a time limit. The
// child is killed when the Process is destroyed, so a failing test leaves nothing behind.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/errors/errors.hpp"

namespace proctest {

struct Options {
  std::string program{};             // a path, or a name looked up in PATH
  std::vector<std::string> args{};   // after the program name
  bool clear_env = false;            // start from an empty environment instead of this process's
  std::vector<std::string> unset{};  // inherited variables to drop
  std::vector<std::pair<std::string, std::string>> env{};  // added or replaced, in order
  std::string cwd{};                                       // empty: this process's directory
};

enum class Stream { kStdout, kStderr };

struct ExitStatus {
  int code = -1;   // exit status when the program exited
  int signal = 0;  // the signal that ended it, or 0
  bool Exited() const { return signal == 0; }
};

class Process {
 public:
  // Errors: the program cannot be found or started ("exec <program>: <reason>").
  static errors::Result<Process> Start(Options options);

  Process(Process&&) noexcept;
  Process& operator=(Process&&) noexcept;
  ~Process();

  pid_t Pid() const;

  // Everything the stream received so far.
  std::string Output(Stream stream) const;
  std::string Stdout() const { return Output(Stream::kStdout); }
  std::string Stderr() const { return Output(Stream::kStderr); }

  // Waits until the stream's text contains `text`; false when the limit passes first or the
  // stream ends without it.
  bool WaitFor(Stream stream, std::string_view text, std::chrono::milliseconds limit) const;

  bool Signal(int sig) const;

  // The exit status, or nothing when the child still runs after `limit`.
  std::optional<ExitStatus> Wait(std::chrono::milliseconds limit);

  bool Running();

 private:
  struct State;
  explicit Process(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// A TCP port on 127.0.0.1 that was free a moment ago, below the kernel's ephemeral range and
// reserved to this process until it ends (see process.cpp): no bind to port 0 elsewhere and no
// other test program is handed it meanwhile.
errors::Result<uint16_t> FreePort();

// Waits until something accepts TCP connections on 127.0.0.1:port.
bool WaitForPort(uint16_t port, std::chrono::milliseconds limit);

}  // namespace proctest
