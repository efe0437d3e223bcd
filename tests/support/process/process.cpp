#include "tests/support/process/process.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

extern char** environ;

namespace proctest {
namespace {

using Clock = std::chrono::steady_clock;

std::string ErrnoText(int err) { return std::strerror(err); }

// The environment block the child starts with.
std::vector<std::string> ChildEnvironment(const Options& options) {
  std::vector<std::string> env;
  auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  auto dropped = [&](std::string_view name) {
    for (const std::string& u : options.unset) {
      if (u == name) return true;
    }
    for (const auto& [n, v] : options.env) {
      if (n == name) return true;
    }
    return false;
  };
  if (!options.clear_env) {
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      if (!dropped(name_of(*e))) env.emplace_back(*e);
    }
  }
  for (const auto& [name, value] : options.env) {
    std::erase_if(env, [&](const std::string& entry) { return name_of(entry) == name; });
    env.push_back(name + "=" + value);
  }
  return env;
}

// A name without a slash is looked up in this process's PATH, as a shell would.
std::string ResolveProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  while (true) {
    const size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return program;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

struct Process::State {
  struct Capture {
    int fd = -1;
    std::string text;
    bool ended = false;
    std::thread reader;
  };

  pid_t pid = -1;
  std::optional<ExitStatus> status;
  mutable std::mutex mu;
  mutable std::condition_variable changed;
  Capture captures[2];
  std::atomic<bool> stopping{false};

  Capture& Of(Stream s) { return captures[s == Stream::kStdout ? 0 : 1]; }
  const Capture& Of(Stream s) const { return captures[s == Stream::kStdout ? 0 : 1]; }

  // Drains one pipe until end of file; once stopping is set, takes what is already there and
  // ends, so that a grandchild holding the pipe open cannot hang the destructor.
  void Read(Capture& capture) {
    char buffer[4096];
    while (true) {
      pollfd p{capture.fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, 50);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) {
        if (stopping.load()) break;
        continue;
      }
      const ssize_t n = ::read(capture.fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::lock_guard lock(mu);
      capture.text.append(buffer, static_cast<size_t>(n));
      changed.notify_all();
    }
    std::lock_guard lock(mu);
    capture.ended = true;
    changed.notify_all();
  }

  bool Reap(int options) {
    if (status) return true;
    int raw = 0;
    pid_t got;
    do {
      got = ::waitpid(pid, &raw, options);
    } while (got < 0 && errno == EINTR);
    if (got != pid) return false;
    ExitStatus s;
    if (WIFEXITED(raw)) s.code = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) s.signal = WTERMSIG(raw);
    status = s;
    return true;
  }

  ~State() {
    if (pid > 0 && !Reap(WNOHANG)) {
      ::kill(pid, SIGKILL);
      Reap(0);
    }
    stopping = true;
    for (Capture& c : captures) {
      if (c.reader.joinable()) c.reader.join();
      if (c.fd >= 0) ::close(c.fd);
    }
  }
};

errors::Result<Process> Process::Start(Options options) {
  std::vector<std::string> argv_texts{options.program};
  argv_texts.insert(argv_texts.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env_texts = ChildEnvironment(options);
  const std::string path = ResolveProgram(options.program);
  std::vector<char*> argv = Pointers(argv_texts);
  std::vector<char*> envp = Pointers(env_texts);

  int out_pipe[2], err_pipe[2], exec_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0)
    return errors::Fail(errors::New("pipe: " + ErrnoText(errno)));
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return errors::Fail(errors::New("pipe: " + ErrnoText(errno)));
  }
  if (::pipe2(exec_pipe, O_CLOEXEC) != 0) {
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) ::close(fd);
    return errors::Fail(errors::New("pipe: " + ErrnoText(errno)));
  }

  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec: the parent may have other threads.
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd >= 0) ::dup2(null_fd, STDIN_FILENO);
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    // The test runner may block signals; the child must see them as a normal program would.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    int failure[2] = {0, 0};  // {stage: 0 chdir, 1 exec; errno}
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) {
      failure[1] = errno;
    } else {
      ::execve(path.c_str(), argv.data(), envp.data());
      failure[0] = 1;
      failure[1] = errno;
    }
    ssize_t ignored = ::write(exec_pipe[1], failure, sizeof failure);
    (void)ignored;
    ::_exit(127);
  }
  const int fork_errno = errno;
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ::close(exec_pipe[1]);
  if (pid < 0) {
    for (int fd : {out_pipe[0], err_pipe[0], exec_pipe[0]}) ::close(fd);
    return errors::Fail(errors::New("fork: " + ErrnoText(fork_errno)));
  }

  auto state = std::make_unique<State>();
  state->pid = pid;
  state->captures[0].fd = out_pipe[0];
  state->captures[1].fd = err_pipe[0];

  // The pipe closes on a successful exec; otherwise the child reports where it failed.
  int failure[2] = {0, 0};
  ssize_t n;
  do {
    n = ::read(exec_pipe[0], failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  ::close(exec_pipe[0]);
  if (n == static_cast<ssize_t>(sizeof failure)) {
    state->Reap(0);
    const std::string what = failure[0] == 0 ? "chdir " + options.cwd : "exec " + options.program;
    return errors::Fail(errors::New(what + ": " + ErrnoText(failure[1])));
  }

  for (State::Capture& c : state->captures) {
    c.reader = std::thread([s = state.get(), &c] { s->Read(c); });
  }
  return Process(std::move(state));
}

Process::Process(std::unique_ptr<State> state) : state_(std::move(state)) {}
Process::Process(Process&&) noexcept = default;
Process& Process::operator=(Process&&) noexcept = default;
Process::~Process() = default;

pid_t Process::Pid() const { return state_->pid; }

std::string Process::Output(Stream stream) const {
  std::lock_guard lock(state_->mu);
  return state_->Of(stream).text;
}

bool Process::WaitFor(Stream stream, std::string_view text, std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mu);
  const State::Capture& c = state_->Of(stream);
  state_->changed.wait_for(lock, limit,
                           [&] { return c.text.find(text) != std::string::npos || c.ended; });
  return c.text.find(text) != std::string::npos;
}

bool Process::Signal(int sig) const {
  if (state_->status) return false;
  return ::kill(state_->pid, sig) == 0;
}

std::optional<ExitStatus> Process::Wait(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!state_->Reap(WNOHANG)) {
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The child's last output may still be in its pipes: let the readers reach end of file, so
  // that what a test reads after Wait is all the child wrote. A grandchild holding a pipe open
  // only delays this by the grace period.
  std::unique_lock lock(state_->mu);
  state_->changed.wait_for(lock, std::chrono::seconds(2),
                           [&] { return state_->captures[0].ended && state_->captures[1].ended; });
  return state_->status;
}

bool Process::Running() { return !state_->Reap(WNOHANG); }

// Drawn at random below the kernel's ephemeral range. The kernel hands out ports of that range to
// every bind to port 0 and every outgoing connection, so a port released there can be taken by
// anyone (another test's stand-in, say) before its user binds it again. Below it only callers of
// this function pick, and each port handed out stays reserved to its process by a lock file held
// until the process ends, so two test programs running at once never get the same one.
errors::Result<uint16_t> FreePort() {
  static std::mutex mu;
  static std::vector<int> held;  // the reservations' lock descriptors, never closed
  std::lock_guard lock(mu);
  unsigned low = 32768;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low;
  const unsigned first = low > 12000 ? low - 10000 : 20000;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "norvo-test-ports";
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  static std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const auto port = static_cast<uint16_t>(first + random() % 10000);
    const int reservation =
        ::open((dir / std::to_string(port)).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (reservation < 0) return errors::Fail(errors::New("reserving a port: " + ErrnoText(errno)));
    if (::flock(reservation, LOCK_EX | LOCK_NB) != 0) {  // another process's, or already ours
      ::close(reservation);
      continue;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      ::close(reservation);
      return errors::Fail(errors::New("socket: " + ErrnoText(errno)));
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (!bound) {
      ::close(reservation);
      continue;
    }
    held.push_back(reservation);
    return port;
  }
  return errors::Fail(errors::New("no free port below " + std::to_string(first + 10000)));
}

bool WaitForPort(uint16_t port, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (true) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(port);
      const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      ::close(fd);
      if (connected) return true;
    }
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace proctest
