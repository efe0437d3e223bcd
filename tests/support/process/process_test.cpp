/*
 * Runs real shell scripts through the process helper and checks what comes back: captured output,
 * exit codes, signals, start errors and the fate of the child on destruction. Most tests start a
 * child with StartShell, wait for a marker in its output to know how far the script has got, and
 * only then signal it, reap it or let it go out of scope. The last test covers the port helpers,
 * with a listener opened in the test itself.
 */
#include "tests/support/process/process.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using proctest::Options;
using proctest::Process;
using proctest::Stream;

// Replaces any program and arguments set in `options`; only the environment and directory settings
// pass through. A failed start throws, which ends the test, since a function returning a value
// cannot use ASSERT.
Process StartShell(std::string script, Options options = {}) {
  options.program = "/bin/sh";
  options.args = {"-c", std::move(script)};
  auto p = Process::Start(std::move(options));
  if (!p) throw std::runtime_error(p.error().What());
  return std::move(*p);
}

TEST(Process, CapturesBothStreamsAndExitCode) {
  Process p = StartShell("echo out; echo err >&2; echo more; exit 3");
  auto status = p.Wait(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->Exited());
  EXPECT_EQ(status->code, 3);
  // Wait gives the pipe readers only a bounded time to finish, so the text is awaited before it is
  // compared.
  ASSERT_TRUE(p.WaitFor(Stream::kStdout, "more\n", 10s));
  EXPECT_EQ(p.Stdout(), "out\nmore\n");
  ASSERT_TRUE(p.WaitFor(Stream::kStderr, "err\n", 10s));
  EXPECT_EQ(p.Stderr(), "err\n");
}

TEST(Process, EnvironmentAndWorkingDirectory) {
  ::setenv("NORVO_PROC_T_KEEP", "kept", 1);
  ::setenv("NORVO_PROC_T_DROP", "dropped", 1);
  ::setenv("NORVO_PROC_T_REPLACE", "old", 1);
  // ${NAME-none} prints "none" only for an unset variable, so a dropped variable differs from an
  // empty one.
  const char* script =
      "echo \"${NORVO_PROC_T_KEEP-none} ${NORVO_PROC_T_DROP-none} ${NORVO_PROC_T_REPLACE-none} "
      "${EXTRA-none}\"; pwd";

  Process inherit =
      StartShell(script, Options{.unset = {"NORVO_PROC_T_DROP"},
                                 .env = {{"NORVO_PROC_T_REPLACE", "new"}, {"EXTRA", "x"}},
                                 .cwd = "/"});
  ASSERT_TRUE(inherit.Wait(10s).has_value());
  ASSERT_TRUE(inherit.WaitFor(Stream::kStdout, "/\n", 10s));
  EXPECT_EQ(inherit.Stdout(), "kept none new x\n/\n");

  // /bin/sh holds a slash and needs no PATH lookup; the shell then finds `env` by its own default
  // path. It may add variables of its own, so only the absence of an inherited one is checked.
  Process empty = StartShell("env", Options{.clear_env = true, .env = {{"ONLY", "1"}}});
  ASSERT_TRUE(empty.Wait(10s).has_value());
  ASSERT_TRUE(empty.WaitFor(Stream::kStdout, "ONLY=1", 10s));
  EXPECT_EQ(empty.Stdout().find("NORVO_PROC_T_KEEP"), std::string::npos);
}

TEST(Process, WaitsForOutputWhileRunningAndDeliversSignals) {
  // The shell runs a trap only after its foreground command returns; the short sleeps keep that
  // delay small.
  Process p =
      StartShell("trap 'echo got TERM; exit 7' TERM; echo ready; while :; do sleep 0.05; done");
  // "ready" is printed after the trap is set, so SIGTERM cannot arrive before the handler exists.
  ASSERT_TRUE(p.WaitFor(Stream::kStdout, "ready", 10s));
  EXPECT_TRUE(p.Running());
  // A zero limit polls once and leaves the child running.
  EXPECT_FALSE(p.Wait(0ms).has_value());
  ASSERT_TRUE(p.Signal(SIGTERM));
  auto status = p.Wait(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 7);
  EXPECT_TRUE(p.WaitFor(Stream::kStdout, "got TERM", 10s));
  EXPECT_FALSE(p.Signal(SIGTERM));  // already reaped: no stray signal to a reused pid
}

TEST(Process, SignalEndingReportsTheSignal) {
  // exec keeps the pid, so the signal hits `sleep` itself and no shell is left in between.
  Process p = StartShell("echo up; exec sleep 30");
  ASSERT_TRUE(p.WaitFor(Stream::kStdout, "up", 10s));
  ASSERT_TRUE(p.Signal(SIGKILL));
  auto status = p.Wait(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(status->Exited());
  EXPECT_EQ(status->signal, SIGKILL);
}

TEST(Process, WaitForGivesUpWhenTheStreamEnds) {
  Process p = StartShell("echo something else");
  // Returns at end of stream, long before the 60 seconds are up.
  EXPECT_FALSE(p.WaitFor(Stream::kStdout, "never printed", 60s));
  EXPECT_EQ(p.Stdout(), "something else\n");
}

TEST(Process, StartFailures) {
  auto missing = Process::Start(Options{.program = "/nonexistent/prog"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().What(), "exec /nonexistent/prog: No such file or directory");

  // The child changes directory before exec, so the error names the directory and not the program.
  auto bad_dir = Process::Start(Options{.program = "true", .cwd = "/nonexistent/dir"});
  ASSERT_FALSE(bad_dir.has_value());
  EXPECT_EQ(bad_dir.error().What(), "chdir /nonexistent/dir: No such file or directory");
}

TEST(Process, DestructionKillsAndReapsTheChild) {
  pid_t pid;
  {
    Process p = StartShell("echo up; exec sleep 30");
    ASSERT_TRUE(p.WaitFor(Stream::kStdout, "up", 10s));
    pid = p.Pid();
    Process moved = std::move(p);  // ownership follows the move
    EXPECT_EQ(moved.Pid(), pid);
  }
  // Signal 0 only tests whether the pid exists. A killed but unreaped child would still be found,
  // so ESRCH proves the reaping too.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST(Process, GrandchildHoldingThePipeDoesNotHangDestruction) {
  // The background sleep inherits the pipes and keeps them open after the shell exits, so the
  // readers see no end of file at that point.
  Process p = StartShell("sleep 2 & echo started");
  ASSERT_TRUE(p.WaitFor(Stream::kStdout, "started", 10s));
  auto status = p.Wait(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
}

TEST(Ports, FreePortIsBindableAndWaitForPortSeesAListener) {
  auto port = proctest::FreePort();
  ASSERT_TRUE(port.has_value()) << port.error().What();
  ASSERT_NE(*port, 0);
  // Nothing listens yet, so the single attempt is refused.
  EXPECT_FALSE(proctest::WaitForPort(*port, 0ms));

  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(*port);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  // listen is enough: the kernel completes the connection without an accept.
  EXPECT_TRUE(proctest::WaitForPort(*port, 10s));
  ::close(fd);
}

}  // namespace
