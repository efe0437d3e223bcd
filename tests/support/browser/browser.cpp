/*
 * Starts a Chromium process and exchanges NUL-terminated JSON messages with it over two pipes.
 * Launch builds the command line, forks, and keeps one end of each pipe. Call writes a numbered
 * command and then reads through ReadMessage until the reply with that number arrives, storing the
 * attached page's events on the way. AttachToPage sets the session that Call then adds to page
 * commands, so it has to come before Evaluate. There is no reader thread: events are picked up
 * just while a Call is waiting.
 */
#include "tests/support/browser/browser.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace browser {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// Chromium reads commands from descriptor 3 and writes replies to descriptor 4.
constexpr int kCommandFd = 3;
constexpr int kReplyFd = 4;

errors::Error SystemError(std::string_view what) {
  return errors::Errorf("{}: {}", what, std::strerror(errno));
}

bool Executable(const fs::path& path) { return ::access(path.c_str(), X_OK) == 0; }

}  // namespace

// A NORVO_CHROMIUM that cannot be executed is an error and does not fall back to PATH, so a
// mistyped setting is noticed. An empty value counts as unset.
errors::Result<std::string> FindChromium() {
  if (const char* set = std::getenv("NORVO_CHROMIUM"); set != nullptr && *set != '\0') {
    if (!Executable(set))
      return errors::Fail(errors::Errorf("NORVO_CHROMIUM={} is no program", set));
    return std::string(set);
  }
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  // The name is the outer loop, so "chromium" in a late directory wins over "chromium-browser" in
  // an early one.
  for (const char* name : {"chromium", "chromium-browser"}) {
    std::string_view rest = dirs;
    while (true) {
      const size_t colon = rest.find(':');
      const fs::path candidate = fs::path(rest.substr(0, colon)) / name;
      // Empty entries are skipped: "/a::/b" tries /a and /b. On the last entry colon is npos, and
      // substr(0, npos) takes all that is left.
      if (!rest.substr(0, colon).empty() && Executable(candidate)) return candidate.string();
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return errors::Fail(errors::New(
      "chromium not found on PATH (scripts/setup installs it; NORVO_CHROMIUM names another)"));
}

errors::Result<std::unique_ptr<Chromium>> Chromium::Launch(Options options) {
  // A browser that dies must fail the next write, not end the test program.
  ::signal(SIGPIPE, SIG_IGN);
  // Owned from the start, so each failure return below runs the destructor, which cleans up
  // whatever has been set by then.
  std::unique_ptr<Chromium> b(new Chromium());
  b->options_ = std::move(options);
  // mkdtemp overwrites the X characters in place, hence a mutable string. profile_ is set after it
  // succeeds, so the destructor removes just a directory created here.
  std::string tmpl = (fs::temp_directory_path() / "norvo-chromium-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) return errors::Fail(SystemError("mkdtemp"));
  b->profile_ = tmpl;

  std::vector<std::string> args = {
      b->options_.program,
      "--headless",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--user-data-dir=" + b->profile_ + "/profile",
      "--remote-debugging-pipe",
  };
  // Chromium refuses to start its sandbox as root.
  if (::geteuid() == 0) args.emplace_back("--no-sandbox");
  for (const auto& a : b->options_.args) args.push_back(a);
  args.emplace_back("about:blank");
  // The pointers lead into the strings of args, which must not change from here on. The array is
  // built before the fork because the child must not allocate.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string log_path = b->profile_ + "/browser.log";

  // In each pair index 0 is the read end and index 1 the write end. The parent keeps commands[1]
  // and replies[0]; it closes the other two after the fork, so that a read reports end of file
  // once no browser process holds the write end.
  int commands[2];
  int replies[2];
  if (::pipe2(commands, O_CLOEXEC) != 0) return errors::Fail(SystemError("pipe"));
  if (::pipe2(replies, O_CLOEXEC) != 0) {
    ::close(commands[0]);
    ::close(commands[1]);
    return errors::Fail(SystemError("pipe"));
  }
  const int log_fd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    ::setpgid(0, 0);  // its own group, so every process it starts ends with it
    // Moved above the target numbers first, so no dup2 below overwrites a source.
    const int in = ::fcntl(commands[0], F_DUPFD, 10);
    const int out = ::fcntl(replies[1], F_DUPFD, 10);
    ::dup2(null_fd, 0);
    ::dup2(log_fd, 1);
    ::dup2(log_fd, 2);
    ::dup2(in, kCommandFd);
    ::dup2(out, kReplyFd);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(commands[0]);
  ::close(replies[1]);
  if (log_fd >= 0) ::close(log_fd);
  if (null_fd >= 0) ::close(null_fd);
  b->to_browser_ = commands[1];
  b->from_browser_ = replies[0];
  // Tested after both descriptors are stored, so the destructor closes them when the fork fails.
  if (pid < 0) return errors::Fail(SystemError("fork"));
  // A positive pid does not prove that the program started. If exec fails the child exits with
  // 127, which shows up as an error in the first Call.
  b->pid_ = pid;
  return b;
}

Chromium::~Chromium() {
  if (to_browser_ >= 0) ::close(to_browser_);
  if (from_browser_ >= 0) ::close(from_browser_);
  // The guard matters because pid_ is -1 until a fork succeeds, and kill and waitpid give negative
  // numbers other meanings. The negated pid addresses the whole process group; waitpid then reaps
  // the browser before its directory is removed.
  if (pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  if (!profile_.empty()) fs::remove_all(profile_, ignored);
}

std::string Chromium::LogTail() const {
  // A log that cannot be opened reads as empty text.
  std::ifstream in(profile_ + "/browser.log");
  std::string text{std::istreambuf_iterator<char>(in), {}};
  return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
}

errors::Status Chromium::Write(const std::string& message) {
  std::string_view rest(message.data(), message.size() + 1);  // with its terminating NUL
  while (!rest.empty()) {
    // A pipe may take just part of the message, so the loop goes on with the remainder.
    const ssize_t n = ::write(to_browser_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return errors::Fail(SystemError("writing to chromium"));
    rest.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

errors::Result<json::object> Chromium::ReadMessage() {
  while (true) {
    // Messages already buffered are returned without polling. With {"id":1}, a NUL and {"me in
    // pending_, end is 8: eight bytes are parsed, nine erased, and {"me waits for the next read.
    // The erase also happens when parsing fails, so the next call starts at a message boundary.
    const size_t end = pending_.find('\0');
    if (end != std::string::npos) {
      boost::system::error_code ec;
      json::value v = json::parse(std::string_view(pending_).substr(0, end), ec);
      pending_.erase(0, end + 1);
      if (ec || !v.is_object()) return errors::Fail(errors::New("chromium sent no JSON object"));
      return std::move(v.as_object());
    }
    pollfd p{from_browser_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(options_.reply_limit.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return errors::Fail(errors::New("chromium did not answer in time"));
    char buf[65536];
    const ssize_t n = ::read(from_browser_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return errors::Fail(errors::New("chromium closed its DevTools pipe"));
    pending_.append(buf, static_cast<size_t>(n));
  }
}

errors::Result<json::object> Chromium::Call(std::string_view method, json::object params,
                                            bool browser_level) {
  const int64_t id = next_id_++;
  json::object message{{"id", id}, {"method", method}, {"params", std::move(params)}};
  // Without a session id the command goes to the browser itself, which is also what happens before
  // AttachToPage.
  if (!browser_level && !session_.empty()) message["sessionId"] = session_;
  if (auto w = Write(json::serialize(message)); !w) return errors::Fail(w.error());
  while (true) {
    auto m = ReadMessage();
    if (!m) return m;
    const json::value* session = m->if_contains("sessionId");
    const bool from_page =
        session != nullptr && session->is_string() && session->as_string() == session_;
    const json::value* reply_id = m->if_contains("id");
    // A message without an id is an event. Those of other sessions, or from before the attachment,
    // are dropped.
    if (reply_id == nullptr) {
      if (from_page) page_events_.push_back(std::move(*m));
      continue;
    }
    // Skips replies to earlier commands, such as one that arrives after its own Call has timed
    // out.
    if (!reply_id->is_int64() || reply_id->as_int64() != id) continue;
    if (const json::value* err = m->if_contains("error")) {
      return errors::Fail(errors::Errorf("{}: {}", method, json::serialize(*err)));
    }
    const json::value* result = m->if_contains("result");
    return result != nullptr && result->is_object() ? result->as_object() : json::object{};
  }
}

errors::Status Chromium::AttachToPage() {
  auto targets = Call("Target.getTargets", {}, true);
  if (!targets) return errors::Fail(targets.error());
  for (const auto& info : targets->at("targetInfos").as_array()) {
    if (info.at("type") != "page") continue;
    // With flatten on, the page's messages share this pipe and carry a top-level sessionId, the
    // member Call sets and compares.
    auto attached =
        Call("Target.attachToTarget", {{"targetId", info.at("targetId")}, {"flatten", true}}, true);
    if (!attached) return errors::Fail(attached.error());
    session_ = std::string(attached->at("sessionId").as_string());
    return {};
  }
  return errors::Fail(errors::New("chromium has no page"));
}

errors::Result<json::value> Chromium::Evaluate(std::string_view expression) {
  auto r = Call("Runtime.evaluate",
                {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
  if (!r) return errors::Fail(r.error());
  // A script that throws still gets a successful protocol reply, so the exception has to be looked
  // for separately.
  if (const json::value* thrown = r->if_contains("exceptionDetails")) {
    return errors::Fail(errors::Errorf("script failed: {}", json::serialize(*thrown)));
  }
  const json::object& result = r->at("result").as_object();
  const json::value* value = result.if_contains("value");
  // A result without a value, as for undefined, becomes JSON null and cannot be told from a
  // script's own null.
  return value != nullptr ? *value : json::value();
}

}  // namespace browser
